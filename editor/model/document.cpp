#include "editor/model/document.h"

#include "editor/model/files.h"
#include "editor/model/release_aside.h"
#include "editor/model/save_rules.h"
#include "editor/model/string_tables.h"
#include "editor/model/superseded_write.h"
#include "editor/model/undo_captions.h"
#include "editor/model/undo_records.h"
#include "gif/texts.h"
#include "platform/program_folders/program_folders.h"

#include <QGuiApplication>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>
#include <utility>

namespace movinta::editor {

// ---- TMDIChild

namespace {
std::uint64_t g_nextDocumentSerial = 1;
}

TMDIChild::TMDIChild(TDocuments& owner, const QString& fileName, bool fromFile)
    : Serial(g_nextDocumentSerial++), FileName(fileName), Untitled(!fromFile), FromFile(fromFile), Caption(fileName), owner_(owner) {}

TMDIChild::~TMDIChild() {
  DeleteWorkingCopy();
  History.Clear();
}

QString TMDIChild::DisplayName() const { return FileNameOnly(FileName); }

bool TMDIChild::FileExistsOnDisk() const { return !Untitled && QFileInfo(FileName).isFile(); }

void TMDIChild::SetMaxUndo(int n) {
  if (n == History.Limit()) return;
  History.SetLimit(n);
  MaxUndo = n;
}

bool TMDIChild::OwnWorkingCopyName(QString& error) {
  if (keptCopy_.Names(WorkingCopy)) return true;
  // Never made, removed by a cleaner of the temporary folder, or another program's file put at its
  // name: a new private name, the old one left as it is.
  const QString made = NewWorkingTempFile();
  if (made.isEmpty()) {
    error = Tr(texts::kNoTempFile).arg(GetTempDirectory());
    return false;
  }
  WorkingCopy = made;
  keptCopy_.Hold(made);
  return true;
}

bool TMDIChild::FlushWorkingCopy(bool tell) {
  if (!Loaded || workingCopyCurrent_) return true;
  TGIFImage& image = *SharedImage();
  if (image.IsEmpty()) {
    // Nothing a GIF stream can hold; an empty document reads back as empty.
    DeleteWorkingCopy();
    workingCopyCurrent_ = true;
    return true;
  }
  QString error;
  // Once more on a new name when another program put its file at the name during the write.
  for (int attempt = 0; attempt < 2 && OwnWorkingCopyName(error); ++attempt) {
    if (WriteWorkingCopy(image, WorkingCopy, &error)) {
      keptCopy_.Hold(WorkingCopy);
      workingCopyCurrent_ = true;
      return true;
    }
    // An edit superseded the write: nothing failed, and the copy is written when the edits pause.
    if (TSupersedableWrite::Superseded()) return false;
    if (keptCopy_.Names(WorkingCopy)) break;
  }
  if (tell) ShowMessage(Tr(texts::kWorkingCopyNotWritten).arg(DisplayName(), error), MessageType::Warning, kOk);
  return false;
}

bool TMDIChild::NeedsWorkingCopyWrite() const {
  if (!Loaded) return false;
  // A switch reads the document back from its working copy when it has one, else from its file;
  // an edit waiting for the pause is in neither, even when a script has marked it unmodified.
  if (!WorkingCopy.isEmpty()) return !workingCopyCurrent_;
  const auto& due = owner_.copiesDue_;
  return Modified || !FileExistsOnDisk() || std::find(due.begin(), due.end(), Serial) != due.end();
}

void TMDIChild::WriteDueCopyBeforeSave() {
  if (NeedsWorkingCopyWrite()) FlushWorkingCopy(false);
}

bool TMDIChild::FileChangedSinceRead() const {
  gif::TFileStamp now;
  return !fileRead_ || !StampOfFile(FileName, now) || !(now == *fileRead_);
}

void TMDIChild::StampFile(const gif::TFileStamp* read) {
  gif::TFileStamp now;
  if (read)
    fileRead_ = *read;
  else if (StampOfFile(FileName, now))
    fileRead_ = now;
  else
    fileRead_.reset();
  changeTold_.reset();
}

void TMDIChild::TellFileChanged(const char* text) {
  gif::TFileStamp now;
  if (!StampOfFile(FileName, now)) now = {};
  if (changeTold_ && *changeTold_ == now) return;
  changeTold_ = now;
  ShowMessage(Tr(text).arg(FileName), MessageType::Warning, kOk);
}

void TMDIChild::SetModified(bool value) {
  Modified = value;
  if (value) {
    workingCopyCurrent_ = false;
    owner_.WriteLater(*this);
  }
  EditorView()->DocumentStateChanged(this);
}

void TMDIChild::DeleteWorkingCopy() {
  // Every caller leaves the file on disk holding the document (or the document going): nothing of
  // it waits for the pause any more.
  std::erase(owner_.copiesDue_, Serial);
  if (WorkingCopy.isEmpty()) return;
  keptCopy_.Remove(WorkingCopy);
  WorkingCopy.clear();
  workingCopyCurrent_ = false;
}

void TMDIChild::Rename(const QString& newName) {
  FileName = ExpandFileName(newName);
  Untitled = false;
  Modified = false;
  Caption = FileName;
  DeleteWorkingCopy();
  UpdateUndoState();
}

bool TMDIChild::ReportFileGone() const {
  if (Untitled || QFileInfo(FileName).isFile()) return false;
  ShowMessage(Tr(texts::kFileGone).arg(FileName), MessageType::Warning, kOk);
  return true;
}

QString TMDIChild::ReadableWorkingCopy() {
  QString error;
  bool lost = false;
  const QString name = keptCopy_.ReadableName(WorkingCopy, error, lost);
  if (!name.isEmpty()) {
    WorkingCopy = name;
    return name;
  }
  if (lost)
    ShowMessage(Tr(texts::kWorkingCopyLost).arg(DisplayName()), MessageType::Warning, kOk);
  else
    ShowMessage(Tr(texts::kWorkingCopyNotRemade).arg(DisplayName(), GetTempDirectory(), error), MessageType::Warning,
                kOk);
  return {};
}

TGIFImage* TMDIChild::Content(std::unique_ptr<TGIFImage>& holder) {
  if (Loaded) return SharedImage();
  // The file on disk holds the document only while it has no working copy.
  const QString source = WorkingCopy.isEmpty() ? FileName : ReadableWorkingCopy();
  if (source.isEmpty()) return nullptr;
  if (source == FileName && !FileExistsOnDisk()) {
    if (ReportFileGone()) return nullptr;
    holder = std::make_unique<TGIFImage>();  // never written: it is empty
    return holder.get();
  }
  // A document behind the active one is read for a save (Close All, Exit) aside, as a switch reads
  // it, while the window stays painted.
  holder = ReadGifAside(source).Image;
  if (!holder) ShowMessage(Tr(texts::kErrorLoading).arg(source), MessageType::Warning, kOk);
  return holder.get();
}

bool TMDIChild::WriteTo(const QString& fileName) {
  WriteDueCopyBeforeSave();
  std::unique_ptr<TGIFImage> holder;
  TGIFImage* content = Content(holder);
  return content && SaveGraphicToFile(*content, fileName, true, true);
}

void TMDIChild::AfterWrite() {
  StampFile();
  Modified = false;
  Untitled = false;
  History.Clear();
  DeleteWorkingCopy();
  Caption = FileName;
  UpdateUndoState();
}

bool TMDIChild::WriteDocument() {
  owner_.BeforeChange();
  FileName = ExpandFileName(FileName);
  if (!WriteTo(FileName)) return false;
  AfterWrite();
  return true;
}

bool TMDIChild::SaveDocument(bool forceSaveAs, bool noPrompt) {
  owner_.BeforeChange();
  if (!noPrompt) {
    if (!Modified) return true;
    MessageBeep();
    const int answer =
        ShowMessage(Tr(texts::kSaveChanges).arg(DisplayName()), MessageType::Confirmation, kYesNoCancel);
    if (answer == mrCancel) return false;
    if (answer == mrNo) return true;
  }
  if (forceSaveAs || Untitled) {
    IFileChooser* chooser = FileChooser();
    if (!chooser) return false;
    const std::optional<QString> chosen =
        chooser->ChooseSaveName(forceSaveAs ? QString() : DisplayName(),
                                SaveAsStartFolder(Untitled ? QString() : FileName, owner_.SaveFolder, owner_.SampleFolder), QStringLiteral("gif"));
    if (!chosen || chosen->isEmpty()) return false;
    QString name = ExpandFileName(*chosen);
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".gif");
    owner_.SaveFolder = QFileInfo(name).absolutePath();
    // The document takes the new name only once its content is safely there.
    if (!WriteTo(name)) return false;
    Rename(name);
    AfterWrite();
    return true;
  }
  return WriteDocument();
}

QString TMDIChild::UndoCaption() const {
  return History.Count() > 0 ? Tr(texts::kUndoCaption).arg(History.LastCaption()) : QString();
}

bool TMDIChild::UpdateUndoState() {
  EditorView()->DocumentStateChanged(this);
  return History.Count() > 0;
}

void TMDIChild::AddUndoEntry(TUndoKind kind, TUndoOperation operation, int index2, int data, int frameIndex,
                             const QString& caption) {
  if (wholeKept_ > 0) {
    ++entriesCovered_;
    workingCopyCurrent_ = false;
    return;
  }
  History.AddByKind(kind, operation, index2, data, frameIndex, caption);
  workingCopyCurrent_ = false;
  UpdateUndoState();
}

int TMDIChild::InspectorRowForCaption(const QString& caption) const {
  for (int row = 0; row < static_cast<int>(kInspectorRows.size()); ++row)
    if (caption.contains(Tr(kInspectorRows[static_cast<std::size_t>(row)]))) return row;
  return InspectorSelection.y();
}

bool TMDIChild::ReloadWorkingImageFrom(const QString& source) {
  if (!Loaded) return false;
  return owner_.ReloadDocument(source);
}

bool TMDIChild::ReadBackSavedFile() {
  if (!Loaded) return false;
  TGifRead read;
  const bool unchanged = !FileChangedSinceRead();
  if (unchanged) read = ReadGifAside(FileName);
  // Checked again by what the read found: a write during the read leaves the document as it is.
  if (read.Image && read.Stamped && fileRead_ && read.Stamp == *fileRead_) {
    ReplaceSharedImage(std::move(read.Image));
    EditorView()->DocumentLoaded(this);
    return true;
  }
  // The document differs from what the file holds: it is modified, its working copy due.
  SetModified(true);
  if (read.Image) {
    ReleaseImageAside(std::move(read.Image));
    TellFileChanged(texts::kFileChangedKeepDocument);
  } else if (unchanged) {
    ShowMessage(Tr(texts::kErrorLoading).arg(FileName), MessageType::Warning, kOk);
  } else {
    TellFileChanged(texts::kFileChangedKeepDocument);
  }
  return false;
}

bool TMDIChild::AdoptSnapshot(TActiveAnimation& whole) {
  // The working copy written now would be the snapshot the animation was just read back from,
  // byte for byte: the snapshot becomes the working copy, and the image is what reading that
  // back gives, with nothing written or read again.
  if (!Loaded || !whole.ReadSnapshot()) return false;
  TGIFImage& image = *SharedImage();
  bool same = false;
  // The comparison writes the whole animation: aside, while the window stays painted.
  RunAsideOn(image, [&] { same = WritesAsWorkingCopy(image, *whole.ReadSnapshot()); }, Tr(gif::texts::Saving));
  if (!same) return false;
  QString error;
  if (!OwnWorkingCopyName(error) || !whole.HandOverSnapshot(WorkingCopy)) return false;
  keptCopy_.Hold(WorkingCopy);
  EditorView()->DocumentLoaded(this);
  return true;
}

void TMDIChild::Undo() {
  if (History.Count() == 0) return;
  const int frame = History.LastFrameIndex();
  const QString caption = History.LastCaption();
  std::unique_ptr<TCommand> undone;
  try {
    undone = History.UndoLast();
  } catch (const std::exception& e) {
    ShowMessage(QString::fromStdString(e.what()), MessageType::Error, kOk);
    UpdateUndoState();
    return;
  }
  InspectorSelection = QPoint(1, InspectorRowForCaption(caption));
  workingCopyCurrent_ = false;

  if (History.Count() > 0) {
    EditorView()->ShowFrame(frame);
  } else if (!Untitled && History.Trimmed() == 0 && FileExistsOnDisk()) {
    // Back at the saved state: the file on disk is the document again, while it is the file read.
    if (ReadBackSavedFile()) {
      CurrentFrame = 0;
      SetModified(false);
      DeleteWorkingCopy();
    }
  }

  if (caption == QLatin1String(undo_captions::kChangeGlobalPalette) && History.Count() > 0) {
    auto* whole = dynamic_cast<TActiveAnimation*>(undone.get());
    if ((whole && AdoptSnapshot(*whole)) ||
        (FlushWorkingCopy() && !WorkingCopy.isEmpty() && ReloadWorkingImageFrom(WorkingCopy)))
      workingCopyCurrent_ = true;
  }

  UpdateUndoState();
  if (Loaded && SharedImage()->IsEmpty()) owner_.FreeChildWindow(this);  // frees this
}

void TMDIChild::MoveFrame(int from, int to) {
  TGIFImage& image = *SharedImage();
  if (from == -1 || to > image.Images().GetCount() - 1) return;
  try {
    RecordFrameMoved(*this, from, to, Tr(undo_captions::kMoveFrame));
  } catch (const std::exception& e) {
    ShowMessage(QString::fromStdString(e.what()), MessageType::Error, kOk);
    return;
  }
  MoveFrameTo(image, from, to);
  SetModified(true);
}

void TMDIChild::DeleteFrame(int index) {
  if (index == -1) return;
  TGIFImage& image = *SharedImage();
  if (image.Images().GetCount() <= 1) {
    ShowMessage(Tr(texts::kAtLeastOneFrame).arg(DisplayName()), MessageType::Information, kOk);
    return;
  }
  // The frame's snapshot and the working copy of a long animation take a while: the window stays
  // painted meanwhile.
  BusyScope busy;
  try {
    RecordFrameRemoved(*this, index, Tr(undo_captions::kDeleteFrame));
  } catch (const std::exception& e) {
    // Without a snapshot the deletion could not be undone, so it is not made.
    ShowMessage(QString::fromStdString(e.what()), MessageType::Error, kOk);
    return;
  }
  if (DeleteFrameAt(*SharedImage(), index)) SetModified(true);
  UpdateUndoState();
}

// ---- TDocuments

TDocuments::TDocuments() : SampleFolder(platform::SampleImagesFolder()) {
  copyPause_.setSingleShot(true);
  copyPause_.callOnTimeout([this] { PauseEnded(); });
}

TDocuments::~TDocuments() {
  while (!documents_.empty()) FreeChildWindow(documents_.back().get());
}

bool TDocuments::AnyChildModified() const {
  return std::any_of(documents_.begin(), documents_.end(), [](const auto& d) { return d->Modified; });
}

int TDocuments::IndexOf(const TMDIChild* document) const {
  for (int i = 0; i < Count(); ++i)
    if (At(i) == document) return i;
  return -1;
}

int TDocuments::FindOpenDocument(const QString& fileName) const {
  const QString full = ExpandFileName(fileName);
  for (int i = 0; i < Count(); ++i)
    if (At(i)->FileName == full || At(i)->FileName == fileName) return i;
  return -1;
}

bool TDocuments::PutActiveAside() {
  if (!active_ || !active_->NeedsWorkingCopyWrite()) return true;
  // Written aside while the window goes on painting the document in front, as the switch's read
  // is: the editor is busy meanwhile, so no edit, switch or close comes in before it ends.
  return active_->FlushWorkingCopy();
}

TMDIChild* TDocuments::AddDocument(std::unique_ptr<TMDIChild> document, std::unique_ptr<TGIFImage> image) {
  ReplaceSharedImage(std::move(image));
  if (active_) active_->Loaded = false;
  TMDIChild* d = document.get();
  d->Loaded = true;
  d->SetMaxUndo(MaxUndo);
  documents_.push_back(std::move(document));
  active_ = d;
  EditorView()->DocumentAdded(d);
  EditorView()->DocumentLoaded(d);
  return d;
}

TMDIChild* TDocuments::NewDocument() { return NewDocument(std::make_unique<TGIFImage>()); }

TMDIChild* TDocuments::NewDocument(std::unique_ptr<TGIFImage> image) {
  BeforeChange();
  if (!PutActiveAside()) return nullptr;
  const QString name = Tr(texts::kUntitled).arg(untitledCounter_++);
  return AddDocument(std::make_unique<TMDIChild>(*this, name, false), std::move(image));
}

TMDIChild* TDocuments::OpenDocument(const QString& fileName) {
  const QString full = ExpandFileName(fileName);
  TGifRead read = ReadGifAside(full);
  if (!read.Image) {
    MessageBeep();
    ShowMessage(Tr(texts::kErrorLoading).arg(full), MessageType::Warning, kOk);
    return nullptr;
  }
  return OpenDocument(full, std::move(read.Image), read.Stamped ? &read.Stamp : nullptr);
}

TMDIChild* TDocuments::OpenDocument(const QString& fileName, std::unique_ptr<TGIFImage> image,
                                    const gif::TFileStamp* read) {
  BeforeChange();
  if (!image || !PutActiveAside()) return nullptr;
  auto document = std::make_unique<TMDIChild>(*this, ExpandFileName(fileName), true);
  document->StampFile(read);
  return AddDocument(std::move(document), std::move(image));
}

bool TDocuments::Activate(TMDIChild* document) {
  if (document == active_) return document != nullptr;
  if (IndexOf(document) < 0) return false;
  BeforeChange();
  if (SwitchTo(*document)) return true;
  // The refused document may have put its path in the status bar (the tab the pointer is on):
  // the bar names the document still shown.
  EditorView()->StatusText(2, active_ ? active_->FileName : QString());
  return false;
}

TMDIChild* TDocuments::BySerial(std::uint64_t serial) const {
  for (const auto& d : documents_)
    if (d->Serial == serial) return d.get();
  return nullptr;
}

bool TDocuments::SwitchTo(TMDIChild& arriving) {
  // The leaving document's write and the arriving one's read run aside while the window paints the
  // document still in front; the documents are found again by serial after each, as after every
  // question asked.
  const std::uint64_t serial = arriving.Serial;
  if (!PutActiveAside()) return false;
  TMDIChild* still = BySerial(serial);
  if (!still) return false;
  TMDIChild& document = *still;
  if (active_ == &document) return true;  // a switch made meanwhile stands
  const std::uint64_t leaving = active_ ? active_->Serial : 0;
  const bool fromCopy = !document.WorkingCopy.isEmpty();
  const QString source = fromCopy ? document.ReadableWorkingCopy() : document.FileName;
  if (source.isEmpty() || (!fromCopy && document.ReportFileGone())) return false;
  const QString name = document.DisplayName(), fileName = document.FileName;
  const bool onDisk = document.FileExistsOnDisk();
  EditorView()->StatusText(2, Tr(texts::kReadingImage).arg(name));
  TGifRead read;
  if (fromCopy || onDisk)
    read = ReadGifAside(source);
  else
    read.Image = std::make_unique<TGIFImage>();  // never written: it starts empty
  bool fromDisk = false;
  if (!read.Image && fromCopy && onDisk) {
    const int answer = ShowMessage(Tr(texts::kReloadFromDisk).arg(name), MessageType::Warning, kYesNo);
    if (answer == mrYes) {
      read = ReadGifAside(fileName);
      fromDisk = read.Image != nullptr;
    }
  }
  std::unique_ptr<TGIFImage> image = std::move(read.Image);
  // Read from the file: what it holds now, which may not be what was read before.
  const bool fromFile = fromDisk || (!fromCopy && onDisk);
  EditorView()->StatusText(2, QString());
  if (!image) {
    ShowMessage(Tr(texts::kErrorLoading).arg(fromDisk ? fileName : source), MessageType::Warning, kOk);
    return false;
  }
  TMDIChild* found = BySerial(serial);
  if (!found) {
    ReleaseImageAside(std::move(image));  // closed by then: nothing is switched
    return false;
  }
  TMDIChild& d = *found;
  // Whatever came in meanwhile must have left the document in front as it was, its working copy
  // current; a switch made meanwhile stands.
  if (active_ == &d || (active_ ? active_->Serial : 0) != leaving || !PutActiveAside()) {
    ReleaseImageAside(std::move(image));
    return active_ == &d;
  }
  if (fromDisk) {
    // The edits lived only in the unreadable working copy.
    d.History.Clear();
    d.DeleteWorkingCopy();
    d.Modified = false;
  }
  // An unmodified document whose file another program changed shows what the file holds now; the
  // entries of its history were made on other content.
  const bool changed = fromFile && !fromDisk && read.Stamped && d.fileRead_ && !(read.Stamp == *d.fileRead_);
  if (changed) d.History.Clear();
  if (fromFile) d.StampFile(read.Stamped ? &read.Stamp : nullptr);

  ReplaceSharedImage(std::move(image));
  if (active_) active_->Loaded = false;
  d.Loaded = true;
  d.workingCopyCurrent_ = fromCopy && !fromDisk;
  active_ = &d;
  EditorView()->DocumentLoaded(&d);
  EditorView()->DocumentStateChanged(&d);
  if (changed) d.TellFileChanged(texts::kFileChangedShown);
  return true;
}

bool TDocuments::ReloadDocument(const QString& requested) {
  const bool own = active_ && active_->Loaded && !requested.isEmpty() && requested == active_->WorkingCopy;
  const QString path = own ? active_->ReadableWorkingCopy() : requested;
  if (path.isEmpty()) return false;
  std::unique_ptr<TGIFImage> image;
  // Read aside, while the window stays painted.
  if (own) {
    // This run's own file, written from the image it replaces: the frames it shares with that
    // take their pixels and encoded data from it, and only the others are decoded.
    TGIFImage& like = *SharedImage();
    RunAsideOn(
        like,
        [&] {
          const TOwnFile file(path);
          image = ReadOwnGifFile(file, like, true);
        },
        Tr(gif::texts::Loading));
  } else {
    image = ReadGifAside(path).Image;
  }
  if (!image) {
    ShowMessage(Tr(texts::kErrorLoading).arg(path), MessageType::Warning, kOk);
    return false;
  }
  ReplaceSharedImage(std::move(image));
  EditorView()->DocumentLoaded(active_);
  return true;
}

bool TDocuments::Close(TMDIChild* document) {
  if (IndexOf(document) < 0) return true;
  BeforeChange();
  if (!document->SaveDocument(false, false)) return false;
  FreeChildWindow(document);
  return true;
}

bool TDocuments::CloseAll() {
  BeforeChange();
  while (!documents_.empty()) {
    // Others first, the active one last, as the windows stack.
    TMDIChild* next = documents_.front().get();
    if (next == active_ && documents_.size() > 1) next = documents_[1].get();
    if (!Close(next)) return false;
  }
  return true;
}

void TDocuments::EndWriteBatch() {
  if (batchDepth_ <= 0 || --batchDepth_ > 0 || copiesDue_.empty()) return;
  if (!OnApplicationThread())
    WriteDueCopies();
  else
    copyPause_.start(copyPauseMs_);
}

void TDocuments::WriteLater(TMDIChild& document) {
  if (std::find(copiesDue_.begin(), copiesDue_.end(), document.Serial) == copiesDue_.end())
    copiesDue_.push_back(document.Serial);
  if (batchDepth_ > 0) return;
  // Without the application's event loop nothing could wait for the pause: the copy is written now.
  if (!OnApplicationThread()) {
    WriteDueCopies();
    return;
  }
  // Each edit starts the pause again: edits in quick succession are written once, after the last.
  copyPause_.start(copyPauseMs_);
}

void TDocuments::PauseEnded() {
  // Not in the middle of other work: a command that pumps events while it runs, a question it
  // asks or a menu it opens (a modal window, a nested event loop), or a batch of edits. The write
  // waits for it to end.
  if (batchDepth_ > 0 || BusyScope::Running() || BusyScope::Pumping() || BusyScope::Painting() ||
      (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::modalWindow()) ||
      QThread::currentThread()->loopLevel() > 1) {
    copyPause_.start(std::max(1, copyPauseMs_ / 4));
    return;
  }
  const QScopedValueRollback writing(writingAfterPause_, true);
  const TSupersedableWrite supersedable;
  WriteDueCopies();
  // An edit that came meanwhile stopped the write: it is made now, and its own pause writes both.
  if (TSupersedableWrite::Superseded() && active_ && active_->NeedsWorkingCopyWrite()) WriteLater(*active_);
}

bool TDocuments::WriteDueCopies() {
  copyPause_.stop();
  bool ok = true;
  // A failed write is not tried again until the next edit or switch: the user was told once.
  for (const std::uint64_t serial : std::exchange(copiesDue_, {}))
    if (TMDIChild* d = BySerial(serial); d && d->NeedsWorkingCopyWrite()) ok = d->FlushWorkingCopy() && ok;
  return ok;
}

// ---- TUndoGroup

TUndoGroup::TUndoGroup(TDocuments& documents, int entries, const QString& caption, int frameIndex)
    : documents_(documents) {
  TMDIChild* d = documents_.Active();
  if (!d || d->wholeKept_ > 0 || entries <= d->History.Capacity()) return;
  try {
    RecordAnimationChange(*d, frameIndex, caption);
  } catch (const std::exception& e) {
    ShowMessage(QString::fromStdString(e.what()), MessageType::Error, kOk);
    recorded_ = false;
    return;
  }
  entries_ = d->History.Count();
  serial_ = d->Serial;
  ++d->wholeKept_;
  d->entriesCovered_ = 0;
}

TUndoGroup::~TUndoGroup() {
  if (entries_ < 0) return;
  for (int i = 0; i < documents_.Count(); ++i) {
    TMDIChild& d = *documents_.At(i);
    if (d.Serial != serial_) continue;
    --d.wholeKept_;
    // A command that changed nothing leaves no entry to undo.
    if (d.entriesCovered_ == 0 && d.History.Count() == entries_) {
      d.History.Delete(d.History.Count() - 1);
      d.UpdateUndoState();
    }
    return;
  }
}

void TDocuments::FreeChildWindow(TMDIChild* document) {
  const int index = IndexOf(document);
  if (index < 0) return;
  std::erase(copiesDue_, document->Serial);
  EditorView()->DocumentRemoved(document);
  if (document == active_) {
    active_ = nullptr;
    ReplaceSharedImage(std::make_unique<TGIFImage>());
  }
  documents_.erase(documents_.begin() + index);
}

}  // namespace movinta::editor
