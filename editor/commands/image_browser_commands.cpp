/*
 * Fills the image browser with thumbnails of one folder and runs the browser's commands on them.
 * ScanImageFolder collects the folder's image files and decodes them. For each readable file it
 * keeps a TThumbRecord in records_ and a copied QImage in pictures_, index for index, and Record,
 * PathOf and the menu commands read them back by the grid index the view reports. Everything
 * outside this object is reached through view_ (the browser window, possibly null) and the host
 * callbacks; each is checked before use, so a missing one skips its step. currentFolder_ names the
 * folder the records belong to, and the favourites exist only as actions of their menu, after its
 * three fixed items.
 */
#include "editor/commands/image_browser_commands.h"

#include "controls/shell/dialogs/ptfolderbrowsedlg.h"
#include "editor/forms/prompts.h"
#include "editor/event_loop/guarded.h"
#include "editor/model/files.h"
#include "editor/commands/frame_commands.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/text_helpers.h"
#include "editor/model/ui_services.h"
#include "editor/model/undo_captions.h"
#include "gif/qt/qimage_adapter.h"

#include <QAction>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QProgressBar>
#include <QStatusBar>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <new>

namespace movinta::editor {

namespace {
// Index of the first favourite in the favourites menu's actions(): Add Current Folder, Organize
// Favorites and the separator (itself a QAction) sit at 0, 1 and 2.
constexpr int kFirstFavorite = 3;
// The scan hands the event loop a turn after this many files, so the window stays painted.
constexpr int kScanBatch = 16;

// Appends one '/' only when missing: "C:/pics" becomes "C:/pics/", "C:/pics/" stays as it is, and
// an empty string becomes "/".
QString WithSlash(const QString& folder) { return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'); }
}  // namespace

TImageBrowserCommands::TImageBrowserCommands(QWidget* owner) : IThumbCommands(owner), owner_(owner) {
  auto action = [this](const char* text, const char* name) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  ThumbView = action("Show/Hide I&mage Browser", "ThumbView");
  ThumbView->setCheckable(true);
  ThumbView->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
  connect(ThumbView, &QAction::triggered, this, Guarded([this] { ThumbViewExecute(); }));
  ThumbsBrowse = action("&Browse...", "ThumbsBrowse");
  ThumbsBrowse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  connect(ThumbsBrowse, &QAction::triggered, this, Guarded([this] { ThumbsBrowseExecute(); }));
  ThumbsRefresh = action("&Refresh", "ThumbsRefresh");
  ThumbsRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  connect(ThumbsRefresh, &QAction::triggered, this, Guarded([this] { ThumbsRefreshExecute(); }));
  ThumbsClear = action("C&lear Window", "ThumbsClear");
  connect(ThumbsClear, &QAction::triggered, this, Guarded([this] { ThumbsClearExecute(); }));
  mniViewExplorer = action("Show/Hide &Explorer Tree", "mniViewExplorer");
  mniViewExplorer->setCheckable(true);
  mniViewExplorer->setChecked(true);
  connect(mniViewExplorer, &QAction::triggered, this, Guarded([this](bool on) { emit explorerRequested(on); }));

  mniThumbsInsert = action("&Insert Thumbnail", "mniThumbsInsert");
  connect(mniThumbsInsert, &QAction::triggered, this, Guarded([this] { mniThumbsInsertClick(); }));
  mniThumbOpen = action("&Open in Movinta", "mniThumbOpen");
  connect(mniThumbOpen, &QAction::triggered, this, Guarded([this] { mniThumbOpenClick(); }));
  mniThumbsCopy = action("&Copy to Clipboard", "mniThumbsCopy");
  connect(mniThumbsCopy, &QAction::triggered, this, Guarded([this] { mniThumbsCopyClick(); }));
  mniThumbsEdit = action("&Edit with default program...", "mniThumbsEdit");
  connect(mniThumbsEdit, &QAction::triggered, this, Guarded([this] { mniThumbsEditClick(); }));
  mniThumbsProperties = action("&Properties...", "mniThumbsProperties");
  connect(mniThumbsProperties, &QAction::triggered, this, Guarded([this] { mniThumbsPropertiesClick(); }));
  // Nothing is selected yet: Insert, Open, Copy, Edit and Properties stay off until ThumbPressed
  // reports a press on a thumbnail.
  SetThumbItemsEnabled(false);

  mniThumbsFavorites = new QMenu(QStringLiteral("F&avorites"), owner);
  mniThumbsFavorites->setObjectName(QStringLiteral("mniThumbsFavorites"));
  // The two fixed items and the separator added below are the kFirstFavorite entries that
  // Favorites and RebuildFavorites skip.
  mniThumbsFavsAdd = mniThumbsFavorites->addAction(QStringLiteral("&Add Current Folder"));
  mniThumbsFavsAdd->setObjectName(QStringLiteral("mniThumbsFavsAdd"));
  connect(mniThumbsFavsAdd, &QAction::triggered, this, Guarded([this] { mniThumbsFavsAddClick(); }));
  mniThumbsFavsOrg = mniThumbsFavorites->addAction(QStringLiteral("&Organize Favorites..."));
  mniThumbsFavsOrg->setObjectName(QStringLiteral("mniThumbsFavsOrg"));
  connect(mniThumbsFavsOrg, &QAction::triggered, this, Guarded([this] { mniThumbsFavsOrgClick(); }));
  mniThumbsFavorites->addSeparator();
  // Organize is enabled, each time the menu opens, only if the host provides the favourites
  // dialog.
  connect(mniThumbsFavorites, &QMenu::aboutToShow, this,
          Guarded([this] { mniThumbsFavsOrg->setEnabled(static_cast<bool>(host.OrganizeFavorites)); }));

  popThumbs = new QMenu(owner);
  popThumbs->setObjectName(QStringLiteral("popThumbs"));
  popThumbs->addAction(mniThumbsInsert);
  popThumbs->setDefaultAction(mniThumbsInsert);
  popThumbs->addAction(mniThumbOpen);
  popThumbs->addSeparator();
  popThumbs->addAction(mniThumbsCopy);
  popThumbs->addAction(mniThumbsEdit);
  popThumbs->addSeparator();
  popThumbs->addAction(ThumbsBrowse);
  popThumbs->addAction(ThumbsRefresh);
  popThumbs->addAction(ThumbsClear);
  popThumbs->addMenu(mniThumbsFavorites);
  popThumbs->addSeparator();
  popThumbs->addAction(mniThumbsProperties);
  // Each opening of the pop-up decides whether Clear is enabled: only when thumbnails exist.
  connect(popThumbs, &QMenu::aboutToShow, this, Guarded([this] { popThumbsPopup(); }));
}

TImageBrowserCommands::~TImageBrowserCommands() = default;

// Both forward to the host when it set the callback; without one the status text or progress is
// dropped.
void TImageBrowserCommands::Status(const QString& text) {
  if (host.Status) host.Status(text);
}

void TImageBrowserCommands::Progress(int position, int maximum) {
  if (host.Progress) host.Progress(position, maximum);
}

const TThumbRecord* TImageBrowserCommands::Record(int index) const {
  // Both lists' sizes are checked, so a negative index (such as -1 for no selection) or one past
  // either list gives null instead of reading out of range.
  if (index < 0 || index >= ThumbCount() || index >= pictures_.size()) return nullptr;
  return &records_[static_cast<std::size_t>(index)];
}

// Limits the edge to 16..512 pixels: 8 becomes 16 and 600 becomes 512; the next scan uses the new
// value.
void TImageBrowserCommands::SetThumbSize(int size) { thumbSize_ = std::clamp(size, 16, 512); }

// ---- the scan

void TImageBrowserCommands::ClearThumbnails() {
  // shrink_to_fit gives back the capacity a large folder reserved, not only the elements; the grid
  // is cleared only while the browser is visible.
  records_.clear();
  records_.shrink_to_fit();
  pictures_.clear();
  if (view_ && view_->BrowserVisible()) view_->ClearGrid();
}

void TImageBrowserCommands::ScanImageFolder(const QString& folderName) {
  // An empty name is ignored, and so is a call made during a scan, which the event-loop turns
  // taken below could otherwise start again.
  if (folderName.isEmpty() || scanning_) return;
  const QString folder = WithSlash(folderName);
  if (!QFileInfo(folder).isDir()) {
    ShowMessage(Tr(thumb_texts::kNotValidPath).arg(folder), MessageType::Information, kOk);
    return;
  }
  scanning_ = true;
  // Set before the scan so PathOf and TreeFolderChanged see the new folder; the name is kept as
  // passed, without the added slash.
  currentFolder_ = folderName;
  Status(Tr(thumb_texts::kScanningFolder));
  if (view_) view_->SetFolderLabel(Tr(thumb_texts::kCurrentFolder).arg(folder));

  // With no image files the old thumbnails are dropped too, so the grid never shows another
  // folder's pictures under this folder's label.
  const std::vector<ThumbFile> files = CollectImageFiles(folder, FilterType);
  if (files.empty()) {
    ClearThumbnails();
    Status(Tr(thumb_texts::kNoImagesFound) + folder);
    scanning_ = false;
    return;
  }
  const int count = static_cast<int>(files.size());
  // The edge is read once, so every thumbnail of this scan and the grid layout use the same size
  // even if SetThumbSize runs during the event-loop turns.
  const int size = thumbSize_;
  ClearThumbnails();
  if (view_)
    view_->SetGridLayout(ThumbLayout(view_->GridClientWidth(), view_->GridTextHeight(), size, count));

  BusyScope busy;
  // Progress runs from 0 to count - 1, the index of the last file.
  Progress(0, count - 1);
  // Both lists are reserved for every file up front; a failure here hides the bar (maximum -1),
  // empties the status and leaves the browser empty.
  try {
    records_.reserve(static_cast<std::size_t>(count));
    pictures_.reserve(count);
  } catch (const std::exception&) {
    ShowMessage(Tr(thumb_texts::kOutOfMemory), MessageType::Error, kOk);
    Progress(0, -1);
    Status(QString());
    ClearThumbnails();
    scanning_ = false;
    return;
  }
  const QColor background = QGuiApplication::palette().color(QPalette::Base);
  // The callback runs once per file index i and reports the share done. Example: count 8 and i 3
  // give 4 * 100 / 8 = 50%.
  DecodeThumbnails(folder, files, size, background, [&](int i, DecodedThumb& thumb) {
    const int percent = static_cast<int>(std::nearbyint((i + 1) * 100.0 / count));
    Status(Tr(thumb_texts::kScanningProgress).arg(percent).arg(QLatin1Char('%')));
    Progress(i, count - 1);
    if (!thumb.Ok) return true;  // unreadable files are left out
    try {
      const ThumbFile& f = files[static_cast<std::size_t>(i)];
      // Record and picture are appended as a pair, so records_ and pictures_ keep the same length
      // and the same index for each file.
      records_.push_back({f.Name, thumb.Height, thumb.Width, static_cast<int>(SizeInKB(f.Size))});
      // Kept as a copy made here: the decoder's picture lies among what the worker freed after
      // it, and kept there 50,000 small thumbnails held nearly twice their pixels.
      const QImage kept = thumb.Picture.copy();
      // A null copy is treated as out of memory and goes down the same path as a thrown bad_alloc.
      if (kept.isNull()) throw std::bad_alloc();
      pictures_.append(kept);
    } catch (const std::exception&) {
      // A record pushed without its picture is taken back to keep the pair rule, and false is
      // returned for this file.
      if (records_.size() > static_cast<std::size_t>(pictures_.size())) records_.pop_back();
      return false;
    }
    if (view_) view_->RepaintGrid();
    // Every kScanBatch-th file (i 15, 31, 47 and so on) lets the event loop run.
    if ((i + 1) % kScanBatch == 0) BusyScope::KeepPainted(true);
    return true;
  });
  // After the decode the bar is hidden by maximum -1 and the status is emptied.
  Progress(0, -1);
  Status(QString());
  scanning_ = false;
}

QString TImageBrowserCommands::PathOf(int index) const {
  // The folder the thumbnails came from: the tree may have moved on while the browser was hidden.
  const TThumbRecord* record = Record(index);
  // With no record, or before any scan, the path is empty, which every command below treats as no
  // thumbnail selected.
  if (!record || currentFolder_.isEmpty()) return QString();
  return WithSlash(currentFolder_) + record->FileName;
}

// With no view there is no selection, so the path is empty.
QString TImageBrowserCommands::GetSelectedThumbPath() const { return view_ ? PathOf(view_->SelectedThumb()) : QString(); }

QString TImageBrowserCommands::ThumbStatusText(int index) const {
  const TThumbRecord* r = Record(index);
  if (!r) return QString();
  return Tr(thumb_texts::kThumbStatus).arg(r->FileName).arg(r->Width).arg(r->Height).arg(r->SizeKB);
}

// ---- the browser's events

void TImageBrowserCommands::SetThumbItemsEnabled(bool on) {
  for (QAction* a : {mniThumbsInsert, mniThumbsEdit, mniThumbsCopy, mniThumbOpen, mniThumbsProperties})
    a->setEnabled(on);
}

void TImageBrowserCommands::ThumbSelected(int index) { Status(ThumbStatusText(index)); }

void TImageBrowserCommands::ThumbPressed(bool onThumb) { SetThumbItemsEnabled(onThumb); }

void TImageBrowserCommands::PopupThumbMenu(const QPoint& globalPoint) {
  if (popThumbs) popThumbs->popup(globalPoint);
}

void TImageBrowserCommands::OpenSelectedThumb() {
  if (mniThumbOpen) mniThumbOpen->trigger();
}

void TImageBrowserCommands::TreeFolderChanged(const QString& folder, bool chosen) {
  // Ignored while the browser is hidden, for an empty folder and for the folder already shown, so
  // a tree that reports the same folder twice does not rescan.
  if (!view_ || !view_->BrowserVisible() || folder.isEmpty() || folder == currentFolder_) return;
  // BrowseFolder and currentFolder_ are set even when the scan returned early on a bad path, so
  // the next report of that folder is skipped rather than tried again.
  ScanImageFolder(folder);
  BrowseFolder = folder;
  currentFolder_ = folder;
  // Only the user's choice is the folder to come back to; one the tree fell back on is not, even
  // when a later command scans it again.
  if (chosen && QFileInfo(WithSlash(folder)).isDir()) chosenFolder_ = folder;
}

void TImageBrowserCommands::BrowserClosed() { ThumbView->setChecked(false); }

void TImageBrowserCommands::ExplorerToggled(bool visible) { mniViewExplorer->setChecked(visible); }

// ---- commands

void TImageBrowserCommands::ShowThumbWindow(bool visible) {
  if (view_) view_->SetBrowserVisible(visible);
  ThumbView->setChecked(visible);
}

void TImageBrowserCommands::ThumbViewExecute() {
  // The action has toggled its check already.
  const bool show = ThumbView->isChecked();
  if (view_) view_->SetBrowserVisible(show);
  // Scans only when showing an empty browser; a hidden browser keeps its thumbnails for the next
  // show. The folder is the tree's, else the ThumbDirectory setting.
  if (show && pictures_.isEmpty()) {
    const QString folder = view_ && !view_->TreeFolder().isEmpty() ? view_->TreeFolder() : Settings().ThumbDirectory;
    ScanImageFolder(folder);
  }
}

void TImageBrowserCommands::ThumbsBrowseExecute() {
  // The tree's folder is read before the browser is shown; BrowseFolder falls back to it when the
  // dialog is cancelled or absent.
  const QString remembered = view_ ? view_->TreeFolder() : QString();
  if (view_ && !view_->BrowserVisible()) ShowThumbWindow(true);
  // The dialog opens at the last browsed folder, else at the tree's.
  QString chosen = BrowseFolder.isEmpty() ? remembered : BrowseFolder;
  if (host.ChooseFolder && host.ChooseFolder(chosen)) {
    BrowseFolder = chosen;
    // No scan starts here; the chosen folder is only handed to the tree to select.
    if (view_ && !chosen.isEmpty()) view_->SelectTreeFolder(chosen);
  } else {
    BrowseFolder = remembered;
  }
}

void TImageBrowserCommands::ThumbsRefreshExecute() {
  if (!ThumbView->isChecked()) ShowThumbWindow(true);
  const QString folder = view_ ? view_->TreeFolder() : currentFolder_;
  // Emptied so that a scan that returns early leaves no folder for PathOf, and a later tree report
  // of the same folder is not skipped as already shown.
  currentFolder_.clear();
  ScanImageFolder(folder.isEmpty() ? Settings().ThumbDirectory : folder);
}

void TImageBrowserCommands::ThumbsClearExecute() {
  if (!records_.empty()) ClearThumbnails();
}

void TImageBrowserCommands::popThumbsPopup() { ThumbsClear->setEnabled(!records_.empty()); }

void TImageBrowserCommands::mniThumbsInsertClick() {
  const QString path = GetSelectedThumbPath();
  // An empty path means no thumbnail is selected; the host does the reading and inserting.
  if (!path.isEmpty() && host.InsertAfterSelection) host.InsertAfterSelection(path);
}

void TImageBrowserCommands::mniThumbOpenClick() {
  const QString path = GetSelectedThumbPath();
  // The file is checked again because it may have been moved or deleted since the scan.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  // A GIF opens as its own document; any other picture type becomes a new animation.
  if (GetFileTypeCode(path) == kFileTypeGif) {
    if (host.OpenGif) host.OpenGif(path);
    return;
  }
  if (host.OpenPictureAsDocument) host.OpenPictureAsDocument(path);
}

void TImageBrowserCommands::mniThumbsCopyClick() {
  const QString path = GetSelectedThumbPath();
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  QImage picture;
  IClipboard* clipboard = Clipboard();
  // One message covers every failure: no reader, a failed read, a null picture or no clipboard.
  if (!host.ReadPicture || !host.ReadPicture(path, picture) || picture.isNull() || !clipboard) {
    ShowMessage(Tr(thumb_texts::kNotCopied), MessageType::Error, kOk);
    return;
  }
  // The picture is encoded as PNG into memory and placed on the clipboard under kBitmapMimeType.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  clipboard->SetData(QString::fromLatin1(kBitmapMimeType), png);
  MessageBeep();
  ShowMessage(Tr(thumb_texts::kCopied), MessageType::Information, kOk);
}

void TImageBrowserCommands::mniThumbsEditClick() {
  const QString path = GetSelectedThumbPath();
  if (!path.isEmpty() && host.OpenWithDefaultProgram) host.OpenWithDefaultProgram(path);
}

void TImageBrowserCommands::mniThumbsPropertiesClick() {
  // -1 with no view, which Record turns into null.
  const int index = view_ ? view_->SelectedThumb() : -1;
  const TThumbRecord* record = Record(index);
  if (!record || !host.ShowProperties) return;
  const TThumbRecord copy = *record;  // the dialog may outlive a rescan
  const QString path = PathOf(index);
  host.ShowProperties(path, copy);
}

void TImageBrowserCommands::InsertSelectedThumb() { InsertThumbFile(GetSelectedThumbPath()); }

void TImageBrowserCommands::InsertThumbFile(const QString& path) {
  if (path.isEmpty()) return;
  // Without a HasDocument callback the host is taken to have no document.
  const bool document = host.HasDocument && host.HasDocument();
  // A GIF while no document is open is opened as one; any other file, or any file while a document
  // is open, is inserted by type, with DraggingThumb telling whether it landed on the client area.
  if (document || GetFileTypeCode(path) != kFileTypeGif) {
    if (host.InsertByType) host.InsertByType(path, DraggingThumb);
  } else if (host.OpenGif) {
    host.OpenGif(path);
  }
}

// ---- favourites

QStringList TImageBrowserCommands::Favorites() const {
  QStringList out;
  const QList<QAction*> items = mniThumbsFavorites->actions();
  // Only the entries from kFirstFavorite on are folders, and their texts are the paths.
  for (int i = kFirstFavorite; i < items.size(); ++i) out.append(items[i]->text());
  return out;
}

void TImageBrowserCommands::AddFavorite(const QString& path) {
  // Each favourite is an action owned by the menu, with the folder as its text; its handler is
  // given the action itself so it can read it and, if needed, remove it.
  auto* item = new QAction(path, mniThumbsFavorites);
  item->setStatusTip(Tr(thumb_texts::kFavoriteHint));
  connect(item, &QAction::triggered, this, Guarded([this, item] { FavoriteClick(item); }));
  mniThumbsFavorites->addAction(item);
}

void TImageBrowserCommands::FavoriteClick(QAction* item) {
  if (!item) return;
  const QString folder = item->text();
  // An existing folder is only handed to the tree to select.
  if (QFileInfo(folder).isDir()) {
    if (view_) view_->SelectTreeFolder(folder);
    return;
  }
  ShowMessage(Tr(thumb_texts::kFavoriteMissing).arg(folder), MessageType::Information, kOk);
  // A missing folder is removed from the menu; deleteLater is used because this runs from the
  // action's own triggered signal.
  mniThumbsFavorites->removeAction(item);
  item->deleteLater();
}

void TImageBrowserCommands::RebuildFavorites(const QStringList& folders) {
  const QList<QAction*> items = mniThumbsFavorites->actions();
  // Every favourite is removed and deleted before the new list is added, so the menu ends up
  // holding exactly folders, in its order, duplicates included.
  for (int i = kFirstFavorite; i < items.size(); ++i) {
    mniThumbsFavorites->removeAction(items[i]);
    items[i]->deleteLater();
  }
  for (const QString& f : folders) AddFavorite(f);
}

void TImageBrowserCommands::mniThumbsFavsAddClick() {
  const QString folder = view_ ? view_->TreeFolder() : QString();
  // No folder, or one already listed, adds nothing.
  if (folder.isEmpty() || Favorites().contains(folder)) return;
  AddFavorite(folder);
}

void TImageBrowserCommands::mniThumbsFavsOrgClick() {
  QStringList folders = Favorites();
  // The menu is rebuilt only when the dialog reports a change.
  if (host.OrganizeFavorites && host.OrganizeFavorites(folders)) RebuildFavorites(folders);
}

}  // namespace movinta::editor
