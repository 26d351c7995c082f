/*
 * Opens GIF files as documents, brings pictures of other types in as frames or new animations, and
 * keeps the recent-files menu and the open dialog's picture preview. OpenGifDocument reads the
 * file aside and checks its frames in LoadImageIntoWindow. Only then does it hand the file to
 * documents_, and on success the file goes to the top of the recent list. Other files, from
 * OpenFileByType, drops and the image browser's hooks, go through ImportImageFile. The preview's
 * splitter, scroll box and label live hidden in window_; PTOpenDlg1Initialized moves them into the
 * dialog and PTOpenDlg1FormClose moves them back, so the two calls come as a pair. GIF warnings go
 * to GifWarning while warnings_ is set, and its answer ignores, silences or aborts the operation.
 */
#include "editor/commands/open_commands.h"

#include "controls/shell/dialogs/ptopendlg.h"
#include "controls/xpress.h"
#include "editor/commands/frame_commands.h"
#include "editor/file_dialogs.h"
#include "editor/event_loop/guarded.h"
#include "editor/model/files.h"
#include "editor/model/registry.h"
#include "editor/model/release_aside.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/undo_captions.h"
#include "editor/model/working_image.h"

#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <QApplication>
#include <QLayout>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>

namespace movinta::editor {

namespace {
// A picture read for a frame may be a photo of hundreds of MB: once the frame is made, or the
// picture refused, it is freed on the release thread, not while the window waits.
class FreedAside {
public:
  // Holds only a reference, so the bitmap must be declared before this object to be alive when the
  // destructor runs; each use below declares it that way.
  explicit FreedAside(gif::Bitmap& bitmap) : bitmap_(bitmap) {}
  ~FreedAside() {
    try {
      // The bitmap's contents move into a new heap Bitmap that ReleaseAside takes.
      ReleaseAside(std::make_unique<gif::Bitmap>(std::move(bitmap_)));
    } catch (...) {
      // No memory for the hand-over: the picture is freed here.
    }
  }
  FreedAside(const FreedAside&) = delete;
  FreedAside& operator=(const FreedAside&) = delete;

private:
  gif::Bitmap& bitmap_;
};
constexpr const char* kUnsupported =
    "Error loading %1! GIF Movinta does not support the file type or it is a corrupted file.";
constexpr const char* kUnableToDecode = "Unable to decode %1. The file is could be corrupt.";
constexpr const char* kCouldNotOpen = "Could not open %1. The file may have moved.";
constexpr const char* kCannotShow = "Unable to show %1: %2";
constexpr const char* kOpensThisFile = "Opens this file";
constexpr const char* kWarningText =
    "A GIF process has resulted in %1. The source is traced to %2 with the following message: \"%3.\"";
constexpr const char* kAborted = "This process has been aborted.";
constexpr const char* kGifFilter = "GIF Images (*.gif)";
// The recent list holds at most this many entries, numbered &0 to &9, which keeps each prefix
// three characters long for mid(3).
constexpr int kMaxRecentFiles = 10;

// Names the part of the image a warning came from by comparing the sender's address with the
// image, each frame, the frame list and the header in turn; any other sender is reported as
// TGIFItem.
QString SenderName(const void* sender, const TGIFImage* image) {
  if (sender == image) return QStringLiteral("TGIFImage");
  if (image) {
    for (int i = 0; i < image->Images().GetCount(); ++i)
      if (sender == image->Images().GetFrame(i)) return QStringLiteral("TGIFSubImage");
    if (sender == &image->Images()) return QStringLiteral("TGIFImageList");
    if (sender == &image->Header()) return QStringLiteral("TGIFHeader");
  }
  return QStringLiteral("TGIFItem");
}
}  // namespace

// Builds the preview widgets once, hidden inside window, so each run of the open dialog reuses
// them; pnlShell_ starts at 1x1 because it is later sized to each previewed picture.
TOpenCommands::TOpenCommands(TDocuments& documents, QWidget* window, TXpress* imaging, IImportHost& import,
                             QProgressBar* bar, bool useSettingsStore, OpenHooks hooks)
    : documents_(documents), window_(window), imgX_(imaging), import_(import), prgBar_(bar),
      useSettingsStore_(useSettingsStore), hooks_(std::move(hooks)) {
  // The open dialog's preview, kept hidden in the window between runs of the dialog.
  SplitterShell_ = new QSplitter(Qt::Horizontal, window);
  SplitterShell_->setObjectName(QStringLiteral("SplitterShell"));
  SplitterShell_->hide();
  sbxShell_ = new QScrollArea(SplitterShell_);
  sbxShell_->setObjectName(QStringLiteral("sbxShell"));
  sbxShell_->setAlignment(Qt::AlignCenter);
  pnlShell_ = new QWidget;
  pnlShell_->setObjectName(QStringLiteral("pnlShell"));
  pnlShell_->resize(1, 1);
  sbxShell_->setWidget(pnlShell_);
  SplitterShell_->addWidget(sbxShell_);
  QObject::connect(SplitterShell_, &QSplitter::splitterMoved, window, Guarded([this] { SplitterShellMoved(); }));
  lblShell_ = new QLabel(window);
  lblShell_->setObjectName(QStringLiteral("lblShell"));
  lblShell_->hide();
}

TOpenCommands::~TOpenCommands() = default;

void TOpenCommands::HideSplash() {
  if (hooks_.HideSplash) hooks_.HideSplash();
}

void TOpenCommands::SetStatusText(const QString& text, int panel) {
  if (hooks_.SetStatusText) hooks_.SetStatusText(text, panel);
}

void TOpenCommands::ReadMaxUndo() {
  // Only with the settings store in use; the stored MaxUndo, default 50, is given to documents
  // before each new or opened document.
  if (useSettingsStore_)
    documents_.MaxUndo = ReadSettingInt(QString::fromLatin1(sections::kSettings), QStringLiteral("MaxUndo"), 50);
}

QLabel* TOpenCommands::PreviewLabel() const { return lblShell_; }

// ---- opening

void TOpenCommands::OpenFileByType(const QString& path) {
  // A GIF opens as a document, codes 1 through 17 are inserted into the current animation as a
  // frame, AVI goes to the host's import, and anything else is refused with a message.
  const std::uint8_t code = GetFileTypeCode(path);
  if (code == kFileTypeGif) {
    OpenGifDocument(path);
  } else if (code >= 1 && code <= 17) {
    InsertImageFile(path, code);
  } else if (code == kFileTypeAvi) {
    if (hooks_.ImportAvi) hooks_.ImportAvi(path);
  } else {
    ShowMessage(Tr(kUnsupported).arg(FileNameOnly(path)), MessageType::Warning, kOk);
  }
}

bool TOpenCommands::BringOpenDocumentToFront(const QString& path) {
  const int index = documents_.FindOpenDocument(path);
  if (index < 0) return false;
  // An already open file is not read again: the beep and the raised window are the whole answer.
  MessageBeep();
  if (hooks_.ShowDocumentWindow) hooks_.ShowDocumentWindow(documents_.At(index));
  return true;
}

TMDIChild* TOpenCommands::OpenFile(const QString& fileName) {
  // Returns the existing window for an open file, the newly active one after a successful open,
  // and null when the open fails.
  const int open = documents_.FindOpenDocument(fileName);
  if (open >= 0) {
    BringOpenDocumentToFront(fileName);
    return documents_.At(open);
  }
  return OpenGifDocument(fileName) ? documents_.Active() : nullptr;
}

std::unique_ptr<TGIFImage> TOpenCommands::ReadForOpen(const QString& path, bool& tooLarge,
                                                      std::optional<gif::TFileStamp>& stamp) {
  // Both outputs are reset first so a caller never sees values left from an earlier read.
  tooLarge = false;
  stamp.reset();
  // A path that is not a regular file gives null without a read; OpenGifDocument then tells a
  // missing file from an unsupported one.
  if (!QFileInfo(path).isFile()) return nullptr;
  // The warnings' questions reach the window on its own thread while the file is read aside.
  // A refused code size is told by the open itself, whatever the setting: not asked twice.
  gif::TGIFWarningEvent warning;
  // The handler is installed only when warnings are on, and it checks warnings_ again on each call
  // because the user can turn them off during the read.
  if (warnings_)
    warning = [this](const void* sender, int severity, const std::string& message) {
      if (warnings_ && message != gif::texts::RefusedCodeSize) GifWarning(sender, severity, message);
    };
  TGifRead read = ReadGifAside(path, std::move(warning));
  // Unreadable returns before the stamp is taken; other failures still keep the file's stamp.
  if (read.Result == TGifRead::Outcome::Unreadable) return nullptr;
  if (read.Stamped) stamp = read.Stamp;
  if (!read.Image) {
    // tooLarge makes OpenGifDocument show the memory-budget message instead of calling the file
    // unsupported.
    tooLarge = read.Result == TGifRead::Outcome::TooLarge;
    // A load that stops part way never reports its end; the bar must not stay.
    if (IProgress* sink = ProgressSink()) sink->Progress(2, 0, QString());
    MessageBeep();
  }
  return std::move(read.Image);
}

bool TOpenCommands::OpenGifDocument(const QString& path) {
  HideSplash();
  // Returns false for a file already open, with its window raised; no read and no recent-list
  // change follow.
  if (BringOpenDocumentToFront(path)) return false;
  const QString full = ExpandFileName(path);
  std::unique_ptr<TGIFImage> image;
  bool tooLarge = false;
  std::optional<gif::TFileStamp> stamp;
  {
    // Busy only while reading; the messages below are shown after the scope ends.
    BusyScope busy;
    image = ReadForOpen(full, tooLarge, stamp);
  }
  // The active document is put aside only once the new file has been read, so a failure leaves
  // it as it was.
  if (!image) {
    // A file that is not there is said to be missing, not unsupported.
    if (!QFileInfo::exists(full))
      ShowMessage(Tr(kCouldNotOpen).arg(FileNameOnly(full)), MessageType::Warning, kOk);
    else if (tooLarge)
      ShowMessage(FileNameOnly(full) + QStringLiteral(": ") + Tr(gif::texts::MemoryBudgetExceeded), MessageType::Warning, kOk);
    else
      ShowMessage(Tr(kUnsupported).arg(FileNameOnly(full)), MessageType::Warning, kOk);
    return false;
  }
  // Image data no decoder reads loses the picture silently: said whatever the warnings setting.
  TellRefusedImageData(*image, full);
  // The stamp is passed as a pointer, null when the read had none.
  if (!LoadImageIntoWindow(std::move(image), full, stamp ? &*stamp : nullptr)) return false;
  // Only a file that reached a window becomes the first recent entry.
  AddRecentFile(full);
  return true;
}

bool TOpenCommands::LoadImageIntoWindow(std::unique_ptr<TGIFImage> image, const QString& path,
                                        const gif::TFileStamp* stamp) {
  const int count = image->Images().GetCount();
  // Zero frames, or a single empty frame, count as undecodable, and the file leaves the recent
  // list; two or more frames pass even if all are empty.
  if (count < 2 && (count == 0 || image->Images().GetFrame(0)->IsEmpty())) {
    ShowMessage(Tr(kUnableToDecode).arg(path), MessageType::Warning, kOk);
    RemoveRecentFile(path);
    return false;
  }
  ReadMaxUndo();
  TMDIChild* d = nullptr;
  // The count taken before lets the handler tell whether OpenDocument had already added the window
  // when it threw.
  const int before = documents_.Count();
  try {
    d = documents_.OpenDocument(path, std::move(image), stamp);
  } catch (const std::exception& e) {
    // A document that could not be shown does not stay behind to be shown again, and to fail again,
    // whenever another one closes: the failure is told once.
    if (documents_.Count() > before) {
      const int index = documents_.FindOpenDocument(path);
      if (index >= 0) documents_.FreeChildWindow(documents_.At(index));
    }
    ShowMessage(Tr(kCannotShow).arg(FileNameOnly(path), Tr(e.what())), MessageType::Warning, kOk);
    return false;
  }
  if (!d) return false;

  // Frames are rearranged in the shared image that now holds the opened file.
  TGIFImage& shown = *SharedImage();
  const int frames = shown.Images().GetCount();
  int columns = frames;
  // A single frame needs no reordering and keeps a column count of 1.
  if (frames >= 2) {
    BusyScope busy;
    prgBar_->setRange(0, frames - 1);
    prgBar_->setValue(0);
    prgBar_->show();
    // Empty frames go behind the others, where the strip does not show them.
    for (int i = frames - 1; i >= 0; --i)
      if (shown.Images().GetFrame(i)->IsEmpty()) MoveFrameTo(shown, i, shown.Images().GetCount() - 1);
    // columns counts the non-empty frames and is passed to ShowLoadedFrames.
    columns = 0;
    for (int i = 0; i < frames; ++i) {
      if (!shown.Images().GetFrame(i)->IsEmpty()) ++columns;
      prgBar_->setValue(i);
      // Never a repaint at once: that paints the strip, whose cells render frames, inside the load.
      BusyScope::KeepPainted();
    }
    prgBar_->hide();
    // The bar is left hidden with its range back at 0..100.
    prgBar_->setRange(0, 100);
  }
  if (hooks_.ShowLoadedFrames) hooks_.ShowLoadedFrames(columns);
  return true;
}

void TOpenCommands::InsertImageFile(const QString& path, std::uint8_t code) {
  HideSplash();
  gif::Bitmap bitmap;
  const FreedAside freed(bitmap);
  QString error;
  int result;
  {
    BusyScope busy;
    result = ImportImageFile(import_, path, bitmap, code, true, &error);
  }
  // Any result other than kImportBitmap ends here, with its error shown when there is one.
  if (result != kImportBitmap) {
    if (!error.isEmpty()) ShowMessage(error, MessageType::Warning, kOk);
    return;
  }
  const int count = SharedImage()->Images().GetCount();
  // A photo's frame takes its time to convert, merge into the palette and write: the window goes on
  // meanwhile (its questions come first, as always).
  BusyScope busy;
  // With 0 or 1 frames the index passed is the frame count (0 or 1); with 2 or more it is 0.
  import_.InsertBitmapFrame(bitmap, count < 2 ? count : 0, Tr(undo_captions::kAddFrame));
}

void TOpenCommands::FileOpenExecute() {
  const QStringList files =
      hooks_.ChooseOpenFiles ? hooks_.ChooseOpenFiles(QString::fromLatin1(kGifFilter), OpenFolder) : QStringList();
  for (const QString& f : files) OpenGifDocument(f);
  // The folder of the last file chosen is where the dialog opens next; status panel 1 is cleared
  // either way.
  if (!files.isEmpty()) OpenFolder = QFileInfo(files.back()).absolutePath();
  SetStatusText(QString(), 1);
}

void TOpenCommands::PTOpenDlg1Initialized(ptshell::TPTDialog* sender) {
  // Without a form, the splitter or a layout around the shell list nothing is changed, so
  // PTOpenDlg1FormClose later finds the splitter still in window_ and does nothing.
  ptshell::TPTFrmOpenDlg* form = static_cast<ptshell::TPTFileDlg*>(sender)->Form();
  if (!form || !SplitterShell_) return;
  QWidget* list = form->PTShellList1;
  QWidget* pane = list->parentWidget();
  if (!pane || !pane->layout()) return;
  previewForm_ = form;
  previewList_ = list;
  // The list and the preview share the list's place, split by SplitterShell.
  SplitterShell_->setParent(pane);
  // replaceWidget hands back the layout item that held the list, owned by the caller, so it is
  // deleted; the list then becomes the splitter's first pane, beside the scroll box.
  delete pane->layout()->replaceWidget(list, SplitterShell_);
  SplitterShell_->insertWidget(0, list);
  SplitterShell_->show();
  sbxShell_->show();
  // The imaging control draws the preview inside pnlShell_, at 1x1 until a file is selected.
  imgX_->setParent(pnlShell_);
  imgX_->move(0, 0);
  imgX_->resize(1, 1);
  imgX_->show();
  lblShell_->setParent(form);
  lblShell_->clear();
  PlaceBesideLookIn(*form, *lblShell_);
  lblShell_->show();
  // The default split gives two thirds to the list: a 600-pixel pane gives 400 and 200. The width
  // is taken as at least 2, and the second pane as at least 1, even when a stored position exceeds
  // the width.
  const int total = std::max(2, pane->width());
  int position = total * 2 / 3;
  if (useSettingsStore_) {
    SettingsStore store;
    position = ReadRegInt(store, QString::fromLatin1(sections::kFormOpenDialog), QStringLiteral("SplitterPreviewPos"),
                          position);
  }
  SplitterShell_->setSizes({position, std::max(1, total - position)});
  // Each selection change in the dialog updates the preview.
  form->OnSelectionChanged = Guarded([this](QObject*) { OpenDlgPreviewSelectItem(); });
}

void TOpenCommands::OpenDlgPreviewSelectItem() {
  if (!previewForm_ || !lblShell_) return;
  ptshell::TPTShellList* list = previewForm_->PTShellList1;
  ptshell::TPTShListData* item = list->SelectedCount() > 0 ? list->GetSelectedData() : nullptr;
  // No selection clears the preview and shrinks it back to 1x1; a folder leaves the last preview
  // as it was.
  if (!item) {
    imgX_->ClearImage();
    imgX_->resize(1, 1);
    pnlShell_->resize(1, 1);
    lblShell_->clear();
    return;
  }
  if (item->IsFolder()) return;
  // The wait cursor covers only the load.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  imgX_->SetFileName(QString::fromStdString(item->GetPath()));
  QApplication::restoreOverrideCursor();
  // A non-zero error code from the control shows a failure text and keeps the previous size.
  if (imgX_->GetErrorCode() != 0) {
    lblShell_->setText(QStringLiteral("Unabled to load image."));
    return;
  }
  const int width = imgX_->GetImageWidthLong(), height = imgX_->GetImageHeightLong();
  // The panel takes the picture's own size, so the scroll box scrolls a large picture and centres
  // a small one; updates are paused so the two resizes paint once.
  sbxShell_->setUpdatesEnabled(false);
  imgX_->resize(width, height);
  pnlShell_->resize(width, height);
  sbxShell_->setUpdatesEnabled(true);
  lblShell_->setText(QStringLiteral("Dimensions: (%1 x %2)").arg(height).arg(width));
}

void TOpenCommands::SplitterShellMoved() {
  // The scroll box centres the picture panel itself; a move only needs a new layout.
  if (SplitterShell_ && SplitterShell_->parentWidget() != window_ && sbxShell_) sbxShell_->widget()->updateGeometry();
}

void TOpenCommands::PTOpenDlg1FormClose() {
  // Returns when the splitter is already back in window_, so a close without a prepared preview,
  // or a second close, changes nothing.
  if (!SplitterShell_ || SplitterShell_->parentWidget() == window_) return;
  // The list pane's width is stored as the next SplitterPreviewPos.
  if (useSettingsStore_ && !SplitterShell_->sizes().isEmpty()) {
    SettingsStore store;
    WriteRegInt(store, QString::fromLatin1(sections::kFormOpenDialog), QStringLiteral("SplitterPreviewPos"),
                SplitterShell_->sizes().front());
  }
  imgX_->ClearImage();
  imgX_->hide();
  imgX_->setParent(window_);
  // The list goes back to its place in the dialog's layout, and the returned item is deleted as in
  // PTOpenDlg1Initialized.
  if (QWidget* pane = SplitterShell_->parentWidget(); pane && pane->layout() && previewList_)
    delete pane->layout()->replaceWidget(SplitterShell_, previewList_);
  SplitterShell_->hide();
  SplitterShell_->setParent(window_);
  sbxShell_->horizontalScrollBar()->setValue(0);
  sbxShell_->verticalScrollBar()->setValue(0);
  lblShell_->hide();
  lblShell_->setParent(window_);
  // The selection callback is dropped before the form pointers are cleared, so no preview update
  // reaches a closed dialog.
  if (previewForm_) previewForm_->OnSelectionChanged = nullptr;
  previewForm_ = nullptr;
  previewList_ = nullptr;
}

void TOpenCommands::NewEmptyDocument() {
  HideSplash();
  BusyScope busy;
  ReadMaxUndo();
  documents_.NewDocument();
  SetStatusText(QString(), 1);
}

void TOpenCommands::FileNewExecute() {
  HideSplash();
  if (hooks_.RunNewAnimationWizard) hooks_.RunNewAnimationWizard();
  SetStatusText(QString(), 1);
}

// ---- warnings

void TOpenCommands::InstallWarnings(bool on) {
  // warnings_ is stored first, so both the handler below and those made by ReadForOpen read the
  // new value.
  warnings_ = on;
  TGIFImage& image = *SharedImage();
  if (!on) {
    image.OnWarning = nullptr;
    return;
  }
  // The handler checks warnings_ on each call, since GifWarning can clear it before the handler is
  // removed.
  image.OnWarning = [this](const void* sender, int severity, const std::string& message) {
    if (warnings_) GifWarning(sender, severity, message);
  };
}

void TOpenCommands::GifWarning(const void* sender, int severity, const std::string& message) {
  static const char* const kSeverity[] = {"special comments", "a warning", "an error"};
  // Severities outside 0..2 clamp to the nearest name: -1 reads as special comments and 5 as an
  // error.
  const char* name = kSeverity[std::clamp(severity, 0, 2)];
  const QString text = Tr(kWarningText)
                           .arg(QString::fromLatin1(name), SenderName(sender, SharedImage()),
                                QString::fromStdString(message));
  const int answer =
      ShowMessage(text, MessageType::Warning, Button(mrAbort) | Button(mrIgnore) | Button(mrAll));
  // Ignore lets the operation go on; All turns warnings off in the stored settings and for this
  // run; any other answer, Abort included, throws and so stops the operation.
  if (answer == mrIgnore) return;
  if (answer == mrAll) {
    if (useSettingsStore_)
      WriteSetting(QString::fromLatin1(sections::kSettings), QStringLiteral("Warnings"), QString(), true, 0);
    if (hooks_.WarningsTurnedOff) hooks_.WarningsTurnedOff();
    // The handler may be running inside the very callback it would remove: it falls silent now
    // and is taken off the shared image once the operation is over.
    warnings_ = false;
    // Queued on window_, so it runs after the current operation returns; it removes the handler
    // only if warnings were not turned back on in the meantime.
    QMetaObject::invokeMethod(
        window_, Guarded([this] { if (!warnings_) SharedImage()->OnWarning = nullptr; }), Qt::QueuedConnection);
    return;
  }
  throw gif::GIFException(kAborted);
}

// ---- pictures of the image browser and of drops

QStringList TOpenCommands::DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  // Only local file URLs count, each made absolute; other URLs and data without URLs give no
  // files.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
  return files;
}

void TOpenCommands::OpenDroppedFiles(const QStringList& files) {
  // Each file goes down its own type's path.
  for (const QString& f : files) OpenFileByType(f);
}

bool TOpenCommands::OpenPictureAsDocument(const QString& path) {
  // The active document's working copy is flushed before another document is created.
  if (TMDIChild* d = documents_.Active()) d->FlushWorkingCopy();
  HideSplash();
  gif::Bitmap bitmap;
  const FreedAside freed(bitmap);
  QString error;
  if (!ReadPictureFile(path, bitmap, &error)) {
    if (!error.isEmpty()) ShowMessage(error, MessageType::Warning, kOk);
    return false;
  }
  // The frame goes in at index 0 of the new document; when the insert fails (a negative result)
  // the empty window is freed, so no blank animation stays behind.
  TMDIChild* created = documents_.NewDocument();
  if (!created) return false;
  if (hooks_.FrameCommands()->InsertBitmapFrame(bitmap, 0, Tr(undo_captions::kAddFrame)) >= 0) return true;
  documents_.FreeChildWindow(created);
  return false;
}

bool TOpenCommands::ReadPictureFile(const QString& path, gif::Bitmap& bitmap, QString* error) {
  // True only when the import gave a bitmap; the type code comes from the file.
  return ImportImageFile(import_, path, bitmap, GetFileTypeCode(path), true, error) == kImportBitmap;
}

int TOpenCommands::InsertImageFileAfterSelection(const QString& path) {
  HideSplash();
  // Playback pauses before the frame is added.
  if (hooks_.PausePlayback) hooks_.PausePlayback();
  const int added = hooks_.FrameCommands()->AddFrameFiles({path}, [this](const QString& file, gif::Bitmap& picture,
                                                                         QString* error) {
    return ReadPictureFile(file, picture, error);
  });
  // Returns the active document's new current frame, or -1 when nothing was added or no document
  // is active.
  return added > 0 && documents_.Active() ? documents_.Active()->CurrentFrame : -1;
}

void TOpenCommands::InsertThumbByType(const QString& path, bool onClientArea) {
  const std::uint8_t code = GetFileTypeCode(path);
  if (code == kFileTypeGif) {
    // A GIF asks whether its frames join the animation or start a new one.
    HideSplash();
    gif::Bitmap unused;
    QString error;
    int result;
    {
      BusyScope busy;
      result = ImportImageFile(import_, path, unused, code, false, &error);
    }
    // Only a kImportFailed result that carries an error text is reported; the bitmap is not used
    // afterwards.
    if (result == kImportFailed && !error.isEmpty()) ShowMessage(error, MessageType::Warning, kOk);
    return;
  }
  // Not dropped on the client area: inserted as in InsertImageFile.
  if (!onClientArea) {
    InsertImageFile(path, code);
    return;
  }
  // Dropped on the window around the documents: a new animation of that picture.
  HideSplash();
  gif::Bitmap bitmap;
  const FreedAside freed(bitmap);
  QString error;
  {
    BusyScope busy;
    if (!ReadPictureFile(path, bitmap, &error)) {
      if (!error.isEmpty()) ShowMessage(error, MessageType::Warning, kOk);
      return;
    }
  }
  // Here only a modified active document is flushed, unlike OpenPictureAsDocument, which flushes
  // whenever one is active.
  if (TMDIChild* d = documents_.Active(); d && d->Modified) d->FlushWorkingCopy();
  TMDIChild* created = documents_.NewDocument();
  if (!created) return;
  // A failed insert frees the new, empty document.
  if (hooks_.FrameCommands()->InsertBitmapFrame(bitmap, 0, Tr(undo_captions::kDragAndDropImage)) < 0)
    documents_.FreeChildWindow(created);
}

// ---- recent files

void TOpenCommands::SetRecentMenus(QMenu* recent, QMenu* popup) {
  mniFileRecent_ = recent;
  popRecentFiles_ = popup;
  // The pop-up copy is rebuilt each time it opens, so it always matches the File menu's list.
  QObject::connect(popRecentFiles_, &QMenu::aboutToShow, window_, Guarded([this] { RebuildRecentPopup(); }));
}

QStringList TOpenCommands::RecentFiles() const {
  QStringList out;
  // Each text starts with the three-character accelerator "&n ", so mid(3) is the path.
  for (QAction* a : mniFileRecent_->actions()) out.append(a->text().mid(3));
  return out;
}

void TOpenCommands::RenumberRecentFiles() {
  const QList<QAction*> items = mniFileRecent_->actions();
  for (int i = 0; i < items.size(); ++i) {
    // Entries past the tenth are removed and the rest renumbered by position. Example: with 11
    // entries after an add the eleventh goes, and the ninth reads "&8 path".
    if (i >= kMaxRecentFiles) {
      mniFileRecent_->removeAction(items[i]);
      items[i]->deleteLater();
      continue;
    }
    items[i]->setText(QStringLiteral("&%1 ").arg(i) + items[i]->text().mid(3));
  }
  // The submenu is hidden when it has no entries.
  mniFileRecent_->menuAction()->setVisible(!mniFileRecent_->actions().isEmpty());
}

void TOpenCommands::AddRecentFile(const QString& path) {
  const QList<QAction*> items = mniFileRecent_->actions();
  QAction* found = nullptr;
  for (QAction* a : items)
    if (a->text().mid(3) == path) found = a;
  if (found) {
    // An existing entry is taken out and reinserted at the top; a new one is created owned by the
    // menu and numbered in RenumberRecentFiles.
    mniFileRecent_->removeAction(found);
  } else {
    found = new QAction(QStringLiteral("&0 ") + path, mniFileRecent_);
    found->setStatusTip(Tr(kOpensThisFile));
    QObject::connect(found, &QAction::triggered, window_, Guarded([this, found] { RecentFileClick(found); }));
  }
  QList<QAction*> rest = mniFileRecent_->actions();
  // Inserting before the first action puts the entry at index 0; an empty menu takes it with null.
  mniFileRecent_->insertAction(rest.isEmpty() ? nullptr : rest.front(), found);
  RenumberRecentFiles();
}

void TOpenCommands::RemoveRecentFile(const QString& path) {
  // Every entry with the path is removed, then the list is renumbered.
  for (QAction* a : mniFileRecent_->actions())
    if (a->text().mid(3) == path) {
      mniFileRecent_->removeAction(a);
      a->deleteLater();
    }
  RenumberRecentFiles();
}

void TOpenCommands::RecentFileClick(QAction* item) {
  if (!item) return;
  const QString path = item->text().mid(3);
  // A file that has gone since it was listed is reported and dropped from the list.
  if (QFileInfo(path).isFile()) {
    OpenGifDocument(path);
    return;
  }
  ShowMessage(Tr(kCouldNotOpen).arg(path), MessageType::Warning, kOk);
  RemoveRecentFile(path);
}

void TOpenCommands::RebuildRecentPopup() {
  popRecentFiles_->clear();
  for (QAction* a : mniFileRecent_->actions()) {
    QAction* copy = popRecentFiles_->addAction(a->text());
    copy->setStatusTip(a->statusTip());
    // Each copy triggers the File menu's action, so both menus share one handler; the copies are
    // owned by the pop-up and deleted by its clear.
    QObject::connect(copy, &QAction::triggered, a, &QAction::trigger);
  }
}

}  // namespace movinta::editor
