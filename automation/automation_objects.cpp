/*
 * Implements the automation objects that scripts and add-ins use to drive the editor: an
 * enumerator over collections, handles to documents and frames, the active document, menu lookup
 * and the application object. Document and frame handles keep only a serial number and look up
 * their target again on every call, so they keep naming the same thing while other frames or tabs
 * come and go; once the target is gone they raise an unknown-object error. Bad ranges, calls at
 * the wrong moment (CheckMoment) and document switches the editor refused become an
 * AutomationError with a code and a text. Pictures handed in as bytes are measured and refused
 * when too large before they are decoded, and pictures handed out are BMP bytes. Most changes go
 * through IAutomationHost, so they run the main window's own commands.
 */
#include "automation/automation_objects.h"

#include "editor/image_import.h"
#include "editor/model/registry.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/undo_captions.h"
#include "editor/model/undo_records.h"
#include "editor/forms/window_places.h"
#include "gif/qt/qimage_adapter.h"
#include "gif/texts.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace movinta::automation {

using editor::SharedImage;
using editor::TMDIChild;
namespace undo_captions = editor::undo_captions;
using gif::TGIFSubImage;

namespace {
// %1 is the kind of object ("document" or "frame") and %2 its serial, as in "The frame 17 no
// longer exists".
constexpr const char* kNoLongerExists = "The %1 %2 no longer exists";
constexpr const char* kTooLarge = "The picture is too large: %1 x %2";
constexpr const char* kOutOfRange = "%1 must be between %2 and %3, not %4";
constexpr const char* kMenuMissing = "Menu%1does not exist!";
constexpr const char* kHtmlCode = "<A HREF=\"%1\"><IMG SRC=\"%2\" HEIGHT=\"%3\" WIDTH=\"%4\" BORDER=\"%5\"></A>";
// A picture a client hands in up to this many pixels is decoded at once, in a few ms.
constexpr qint64 kDecodedHerePixels = 1 << 20;

// Declared noreturn, so Document() and Frame() can end on a call to it without a return statement.
[[noreturn]] void Gone(const char* what, std::uint64_t serial) {
  throw AutomationError(kErrorUnknownObject,
                        QString::fromLatin1(kNoLongerExists).arg(QLatin1String(what)).arg(serial));
}

constexpr const char* kSwitchRefused =
    "The editor could not make %1 the active document (the user was told why); %2 stays active";

// A switch the editor refused (the active document's working copy could not be put aside): the
// script is told, as the user was.
[[noreturn]] void SwitchRefused(IAutomationHost& host, const QString& asked) {
  // With no active document, the message says "no document" instead.
  const TMDIChild* active = host.Documents().Active();
  throw AutomationError(kErrorFailed, QString::fromLatin1(kSwitchRefused)
                                          .arg(asked, active ? active->FileName : QStringLiteral("no document")));
}

// After a member that brings the open document of file forward: raises when it did not come.
void CheckBroughtForward(IAutomationHost& host, const QString& file) {
  // TabIndexForFile gives -1 for a file that is not open, so a file without a tab never raises
  // here.
  const int index = host.TabIndexForFile(file);
  if (index >= 0 && host.DocumentIndex() != index) SwitchRefused(host, host.Documents().At(index)->FileName);
}

// Searches the shared working image's frames by serial rather than by index, so a handle still
// finds its frame after frames before it were inserted or deleted. Returns nullptr once the frame
// is gone.
TGIFSubImage* FindFrame(std::uint64_t serial) {
  gif::TGIFImage& image = *SharedImage();
  for (int i = 0; i < image.Images().GetCount(); ++i)
    if (TGIFSubImage* f = image.Images().GetFrame(i); f->Serial() == serial) return f;
  return nullptr;
}
}  // namespace

// Both bounds are inclusive. CheckRange(5, 0, 3, "Disposal") raises "Disposal must be between 0
// and 3, not 5".
void CheckRange(int value, int low, int high, const char* what) {
  if (value < low || value > high)
    throw AutomationError(kErrorInvalidValue,
                          QString::fromLatin1(kOutOfRange).arg(QLatin1String(what)).arg(low).arg(high).arg(value));
}

// The checks grow stricter in order. Any always passes. A long operation blocks every other
// moment, and a plain read needs nothing more. An open dialog then blocks the rest, and a document
// change must also find the animation stopped. A moment other than these three stops after the
// dialog check.
void CheckMoment(const IAutomationHost& host, TMoment what) {
  if (what == TMoment::Any) return;
  if (host.Working())
    throw AutomationError(kErrorBusy, QStringLiteral("The editor is busy with a long operation; try again when it has finished"));
  if (what == TMoment::ReadsDocument) return;
  if (host.Busy())
    throw AutomationError(kErrorBusy, QStringLiteral("The editor is waiting for a dialog to be answered; try again when it has closed"));
  if (what == TMoment::ChangesDocument) CheckNotPlaying(host);
}

void CheckNotPlaying(const IAutomationHost& host) {
  if (host.Playing()) throw AutomationError(kErrorBusy, QStringLiteral("The animation is playing; stop it first"));
}

// Empty bytes give an empty bitmap and true; callers then refuse the empty bitmap. The result is
// false when the bytes cannot be decoded. A declared size over the limits raises before anything
// is decoded.
bool PictureFromBytes(const QByteArray& bytes, gif::Bitmap& bitmap) {
  bitmap = gif::Bitmap();
  if (bytes.isEmpty()) return true;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Past the largest picture Qt measures, a bitmap is measured from its own header.
  const QSize size = reader.size().isValid() ? reader.size() : editor::DeclaredBmpSize(bytes.left(30));
  // The product is taken in qint64, so large sides cannot overflow int before they are compared. A
  // size that cannot be read at all skips this check.
  if (size.isValid() &&
      (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
       qint64(size.width()) * size.height() * 4 > kMaxPictureBytes))
    throw AutomationError(kErrorInvalidValue, QString::fromLatin1(kTooLarge).arg(size.width()).arg(size.height()));
  QImage picture;
  // A big picture (a photo) takes a while to decode: aside, while the window stays painted.
  if (!size.isValid() || qint64(size.width()) * size.height() > kDecodedHerePixels)
    editor::BusyScope::RunAside([&] { picture = reader.read(); }, editor::Tr(gif::texts::Loading));
  else
    picture = reader.read();
  if (picture.isNull()) return false;
  // As a picture file added from the menus comes in.
  editor::PictureToBitmap(picture, bitmap);
  return true;
}

QByteArray BmpBytes(const QImage& picture) {
  QByteArray bytes;
  // A null picture gives empty bytes rather than an empty BMP.
  if (picture.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  return bytes;
}

// ---- enumerator

TEnumVariantCollection::TEnumVariantCollection(std::shared_ptr<IVariantCollection> collection)
    : collection_(std::move(collection)) {
  // The other members use collection_ without checking it, so null is refused here.
  if (!collection_) throw AutomationError(kErrorFailed, QStringLiteral("An enumerator needs a collection"));
}

// Reads ItemCount before each item, so a collection that shrinks during the loop ends it early.
// Example: with 5 items, position 3 and celt 4, two items come, fetched is 2 and the result is
// S_FALSE_. With celt 0 the result is S_OK_ with nothing fetched.
int TEnumVariantCollection::Next(int celt, std::vector<std::shared_ptr<TAutomationObject>>& out, int* fetched) {
  int i = 0;
  for (; i < celt; ++i) {
    if (collection_->ItemCount() <= position_) break;
    out.push_back(collection_->ItemAt(position_));
    ++position_;
  }
  if (fetched) *fetched = i;
  return i == celt ? S_OK_ : S_FALSE_;
}

// With 5 items at position 3: celt 2 moves to 5 and answers S_OK_, while celt 3 or a negative celt
// also moves to the end but answers S_FALSE_.
int TEnumVariantCollection::Skip(int celt) {
  const int count = collection_->ItemCount();
  if (celt >= 0 && position_ + celt <= count) {
    position_ += celt;
    return S_OK_;
  }
  position_ = count;
  return S_FALSE_;
}

int TEnumVariantCollection::Reset() {
  position_ = 0;
  return S_OK_;
}

// The clone shares the collection but starts again at position 0, not at this enumerator's
// position.
std::shared_ptr<TEnumVariantCollection> TEnumVariantCollection::Clone() const {
  return std::make_shared<TEnumVariantCollection>(collection_);
}

// ---- documents

TMDIChild& TDocumentCache::Document() const {
  // Each call looks the document up by serial among the open ones; a closed document raises
  // through Gone.
  editor::TDocuments& documents = host_.Documents();
  for (int i = 0; i < documents.Count(); ++i)
    if (documents.At(i)->Serial == serial_) return *documents.At(i);
  Gone("document", serial_);
}

bool TDocumentCache::Exists() const {
  editor::TDocuments& documents = host_.Documents();
  for (int i = 0; i < documents.Count(); ++i)
    if (documents.At(i)->Serial == serial_) return true;
  return false;
}

bool TDocumentCache::CanUndo() const {
  TMDIChild& d = Document();
  // Only the active document's state is what the main window's Undo and Save show.
  if (&d == host_.Documents().Active()) d.UpdateUndoState();
  return d.History.Count() > 0;
}

void TDocumentCache::MakeActive() {
  TMDIChild& d = Document();
  // ActivateDocument answers false when the editor refused the switch; the script then gets an
  // error naming the document that stayed active.
  if (!host_.ActivateDocument(&d)) SwitchRefused(host_, d.FileName);
}

int TDocuments::Count() const { return host_.Documents().Count(); }

// An index out of range gives null. The handle holds the serial, not the index, so it follows the
// document when tabs move.
std::shared_ptr<TDocumentCache> TDocuments::Cache(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return std::make_shared<TDocumentCache>(host_, host_.Documents().At(index)->Serial);
}

std::shared_ptr<TEnumVariantCollection> TDocuments::NewEnum() {
  // shared_from_this needs this object to be owned by a shared_ptr, as DocumentCache makes it.
  return std::make_shared<TEnumVariantCollection>(shared_from_this());
}

// ---- frames

TGIFSubImage& TGIFFrame::Frame() const {
  if (TGIFSubImage* f = FindFrame(serial_)) return *f;
  Gone("frame", serial_);
}

bool TGIFFrame::Exists() const { return FindFrame(serial_) != nullptr; }

// The position is found on each call, so it changes as frames before this one are added or
// removed.
int TGIFFrame::Index() const { return SharedImage()->Images().IndexOf(&Frame()); }

QByteArray TGIFFrame::Bitmap() const {
  TGIFSubImage& f = Frame();
  // An empty frame gives empty bytes, not a blank picture.
  if (f.IsEmpty()) return {};
  return BmpBytes(gif::qt::ToQImage(f.GetBitmap()));
}

QString TGIFFrame::Comments() const {
  QString text;
  TGIFSubImage& f = Frame();
  // Each comment block's text is followed by CRLF, so two comments "a" and "b" give "a\r\nb\r\n";
  // a frame with none gives an empty string.
  for (int e = 0; e < f.Extensions().GetCount(); ++e)
    if (auto* c = dynamic_cast<gif::TGIFCommentExtension*>(f.Extensions().GetExtension(e)))
      text += editor::CommentText(*c) + QStringLiteral("\r\n");
  return text;
}

bool TGIFFrame::Empty() const { return Frame().IsEmpty(); }
int TGIFFrame::Extensions() const { return Frame().Extensions().GetCount(); }
bool TGIFFrame::LocalPalette() const { return Frame().ColorMap().GetCount() > 0; }

int TGIFFrame::Delay() const {
  const gif::TGIFGraphicControlExtension* gce = Frame().GraphicControlExtension();
  // -1 means the frame has no graphic control block, which keeps it apart from a delay of 0.
  return gce ? gce->GetDelay() : -1;
}

int TGIFFrame::Disposal() const {
  const gif::TGIFGraphicControlExtension* gce = Frame().GraphicControlExtension();
  return gce ? (gce->GetDisposal() & 0x7F) : 0;
}

TMDIChild& TGIFFrame::ActiveDocument() const {
  // Frames live in the active document's working image, so having no active document counts as the
  // frame being gone.
  TMDIChild* document = host_.Documents().Active();
  if (!document) Gone("frame", serial_);
  return *document;
}

// A refused edit raises the editor's message as a runtime_error. Only an applied edit tells the
// host to show the frames again; any other outcome does nothing more.
void TGIFFrame::Change(editor::FrameValue which, int value, const char* name) {
  TMDIChild& document = ActiveDocument();
  // The entry names the edited frame, whichever frame the strip has selected.
  const editor::EditResult result =
      editor::ChangeFrameValue(document, *SharedImage(), Index(), which, value, undo_captions::ChangeOf(name));
  if (result.Outcome == editor::EditOutcome::Refused) throw std::runtime_error(result.Message.toStdString());
  if (result.Outcome == editor::EditOutcome::Applied) host_.FramesChanged();
}

// which is 1 for Left; any other value is taken as Top.
void TGIFFrame::SetOffset(int which, int value) {
  TGIFSubImage& f = Frame();
  // The frame must end inside the largest screen a GIF can hold.
  CheckRange(value, 0, which == 1 ? editor::MaxFrameLeft(f.GetWidth()) : editor::MaxFrameTop(f.GetHeight()),
             which == 1 ? "Left" : "Top");
  if (which == 1)
    Change(editor::FrameValue::Left, value, undo_captions::kXOffset);
  else
    Change(editor::FrameValue::Top, value, undo_captions::kYOffset);
}

void TGIFFrame::SetLeft(int value) { SetOffset(1, value); }
void TGIFFrame::SetTop(int value) { SetOffset(2, value); }

void TGIFFrame::SetInterlaced(bool value) {
  Change(editor::FrameValue::Interlaced, value ? 1 : 0, value ? undo_captions::kInterlaced : undo_captions::kNonInterlaced);
}

void TGIFFrame::SetTransparent(bool value) {
  Change(editor::FrameValue::Transparent, value ? 1 : 0, undo_captions::kTransparent);
}

void TGIFFrame::SetDelay(int value) {
  Frame();  // a frame that went fails even for a value it would ignore
  // A delay outside 1..65535 is ignored without an error, unlike a disposal out of range.
  if (value < 1 || value > 65535) return;
  Change(editor::FrameValue::Delay, value, undo_captions::kDelay);
}

void TGIFFrame::SetDisposal(int value) {
  // Only disposal values from idmNone to idmPrevious are taken.
  CheckRange(value, idmNone, idmPrevious, "Disposal");
  Change(editor::FrameValue::Disposal, value, undo_captions::kDisposal);
}

bool TGIFFrame::SetBitmap(const QByteArray& picture) {
  editor::BusyScope busy;
  gif::Bitmap bitmap;
  if (!PictureFromBytes(picture, bitmap) || bitmap.Empty()) return false;
  // Index() finds the frame first, so a frame that has gone raises before any undo entry is
  // recorded.
  const int index = Index();
  TMDIChild& d = ActiveDocument();
  editor::RecordAnimationChange(d, index, undo_captions::ChangeOf(undo_captions::kFrameImage));
  // Found after the entry is made: keeping the whole animation for it lets events in meanwhile.
  TGIFSubImage& f = Frame();
  gif::TGIFImage& image = *SharedImage();
  // Taking a picture clears the frame; what the picture does not carry is kept: the place, the
  // timing, the comments and, on the first frame, the loop block.
  const int left = f.GetLeft(), top = f.GetTop();
  const gif::TGIFGraphicControlExtension* gce = f.GraphicControlExtension();
  const bool timed = gce != nullptr;
  const int delay = gce ? gce->GetDelay() : 0, disposal = gce ? gce->GetDisposal() : 0;
  const bool looped = index == 0 && editor::HasLoopExtension(image);
  // plays is used only when looped; the 1 is a placeholder otherwise.
  const int plays = looped ? editor::GetLoopCount(image) : 1;
  QStringList comments;
  for (int e = 0; e < f.Extensions().GetCount(); ++e)
    if (auto* c = dynamic_cast<gif::TGIFCommentExtension*>(f.Extensions().GetExtension(e)))
      comments << editor::CommentText(*c);
  bool result = true;
  try {
    f.Assign(bitmap);
    // Keeps the frame ending within 65535: a left of 65000 with a new width of 1000 becomes 64535.
    f.SetLeft(static_cast<std::uint16_t>(std::min(left, 65535 - f.GetWidth())));
    f.SetTop(static_cast<std::uint16_t>(std::min(top, 65535 - f.GetHeight())));
    if (timed) {
      editor::SetFrameDelay(f, delay);
      f.GraphicControlExtension()->SetDisposal(disposal);
    }
    if (looped) editor::AddLoopExtension(image, 0, plays);
    for (const QString& text : comments) editor::AddCommentExtension(f, text);
    // The whole image gets the standard palette when the PaletteType setting is below 2 (it reads
    // 0 when the setting is unset).
    if (editor::ReadSettingInt(QString::fromLatin1(editor::sections::kSettings), QStringLiteral("PaletteType"), 0) < 2)
      editor::ApplyStandardPalette(image);
  } catch (const std::exception&) {
    result = false;
  }
  // The modified flag and the host refresh happen only when every step succeeded.
  if (result) {
    d.SetModified(true);
    host_.FramesChanged();
  }
  return result;
}

int TGIFFrames::Count() const { return SharedImage()->Images().GetCount(); }

std::shared_ptr<TGIFFrame> TGIFFrames::Frame(int index) const {
  // An index out of range gives null; the frame handle keeps the frame's serial.
  if (index < 0 || index >= Count()) return nullptr;
  return std::make_shared<TGIFFrame>(host_, SharedImage()->Images().GetFrame(index)->Serial());
}

std::shared_ptr<TEnumVariantCollection> TGIFFrames::NewEnum() {
  return std::make_shared<TEnumVariantCollection>(shared_from_this());
}

// ---- active document

bool TActiveDocument::CanUndo() const {
  TMDIChild* d = Active();
  // False when no document is active; otherwise the answer comes from UpdateUndoState.
  return d && d->UpdateUndoState();
}

void TActiveDocument::Undo() {
  if (Active()) host_.Undo();
}

QString TActiveDocument::FileName() const { return Active() ? Active()->FileName : QString(); }
bool TActiveDocument::Modified() const { return Active() && Active()->Modified; }

void TActiveDocument::SetModified(bool value) {
  if (TMDIChild* d = Active()) d->SetModified(value);
}

bool TActiveDocument::ReadOnly() const { return Active() && Active()->ReadOnly; }

void TActiveDocument::SetReadOnly(bool value) {
  if (TMDIChild* d = Active()) d->ReadOnly = value;
}

QByteArray TActiveDocument::CurrentBitmap() const {
  if (!Active()) return {};
  return BmpBytes(host_.CurrentBitmap());
}

int TActiveDocument::TabIndex() const { return host_.DocumentIndex(); }
int TActiveDocument::SelectedFrame() const { return Active() ? Active()->CurrentFrame : -1; }

void TActiveDocument::SetSelectedFrame(int index) {
  TMDIChild* d = Active();
  if (!d) return;
  // The active document is read again after ShowFrame, and CurrentFrame is set only when the host
  // accepted the frame.
  if (host_.ShowFrame(index) && Active()) Active()->CurrentFrame = index;
}

// The flag is ignored: closing always goes through the window's own save prompt.
bool TActiveDocument::Close(bool) { return Active() && host_.CloseActive(); }

bool TActiveDocument::Save() {
  TMDIChild* d = Active();
  return d && d->SaveDocument(false, d->FileExistsOnDisk());
}

void TActiveDocument::PlayAnimation() {
  if (Active()) host_.PlayAnimation();
}

void TActiveDocument::StopAnimation() {
  if (Active()) host_.StopAnimation();
}

int TActiveDocument::AddFrame(const QByteArray& picture, int) {
  gif::Bitmap bitmap;
  if (!PictureFromBytes(picture, bitmap) || bitmap.Empty()) return -1;
  // Inserts at the view's selected frame; a selection of -1 is clamped to 0, and 0 is also used
  // when no document is active.
  const int position = Active() ? std::max(0, editor::EditorView()->SelectedFrame()) : 0;
  return host_.InsertBitmapFrame(bitmap, position, undo_captions::Caption(undo_captions::kAddFrame));
}

void TActiveDocument::DeleteFrame(int index) {
  if (!Active()) return;
  // With no frames the upper bound is -1, so every index raises.
  CheckRange(index, 0, SharedImage()->Images().GetCount() - 1, "The frame index");
  host_.DeleteFrame(index);
}

bool TActiveDocument::ExportToAVI() { return Active() && host_.ExportToAvi(); }
// Unlike the other members, this does not require an active document.
bool TActiveDocument::ImportFromAVI(const QString& file) { return host_.ImportFromAvi(file); }

QString TActiveDocument::HTMLCode(const QString& url, const QString& hint, int border) const {
  const gif::TGIFImage& image = *SharedImage();
  // One pass, so that a "%2" in the address stays as it is.
  return QString::fromLatin1(kHtmlCode)
      .arg(url, hint, QString::number(image.GetHeight()), QString::number(image.GetWidth()), QString::number(border));
}

// The loop count is read as an unsigned 16-bit value, so the answer always lies in 0..65535.
int TActiveDocument::NSLoop() const { return static_cast<std::uint16_t>(editor::GetLoopCount(*SharedImage())); }

void TActiveDocument::SetNSLoop(int plays) {
  // A count outside 0..65535, or no active document, is ignored without an error.
  if (!Active() || plays < 0 || plays > 65535) return;
  host_.SetLoopCount(plays);
}

bool TActiveDocument::AddFrameNoPrompts(const QByteArray& picture, int delay) {
  CheckRange(delay, 0, 65535, "The delay");
  gif::Bitmap bitmap;
  if (!PictureFromBytes(picture, bitmap) || bitmap.Empty()) return false;
  return host_.AddFrameNoPrompts(bitmap, delay);
}

bool TActiveDocument::SaveDocToTempFile(const QString& fileName) {
  if (TMDIChild* d = Active()) d->WriteDueCopyBeforeSave();
  QString error;
  return editor::WriteGifFile(*SharedImage(), fileName, false, &error);
}

std::shared_ptr<TGIFFrames> TActiveDocument::Frames() {
  // Made on first use; later calls return the same object.
  if (!frames_) frames_ = std::make_shared<TGIFFrames>(host_);
  return frames_;
}

// ---- menus

QAction* ResolveMenuPath(const QList<QAction*>& topItems, const QString& path, QMenu** place) {
  QList<QAction*> level = topItems;
  QMenu* levelMenu = nullptr;
  QString rest = path;
  for (;;) {
    const int bar = rest.indexOf(QLatin1Char('|'));
    const QString head = bar < 0 ? rest : rest.left(bar);
    rest = bar < 0 ? QString() : rest.mid(bar + 1);
    QAction* match = nullptr;
    for (QAction* item : level) {
      if (!item || item->isSeparator()) continue;
      // No break: when two items on one level share a caption, the last one wins.
      if (QString(item->text()).remove(QLatin1Char('&')) == head) match = item;
    }
    if (!match) return nullptr;
    if (bar < 0) {
      if (place) *place = levelMenu;
      return match;
    }
    levelMenu = match->menu();
    level = levelMenu ? levelMenu->actions() : QList<QAction*>();
  }
}

// ---- application

std::shared_ptr<TActiveDocument> TGIFApplication::ActiveDocument() {
  // The returned object holds only the host, so each of its calls acts on whichever document is
  // active at that time.
  if (!host_.Documents().Active()) return nullptr;
  return std::make_shared<TActiveDocument>(host_);
}

// The folder is returned with a trailing '/'.
QString TGIFApplication::AppPath() const { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

std::shared_ptr<TDocuments> TGIFApplication::DocumentCache() {
  if (!documents_) documents_ = std::make_shared<TDocuments>(host_);
  return documents_;
}

QString TGIFApplication::ExeName() const { return QCoreApplication::applicationFilePath(); }

// The main window stays on the screens: a place or size that would take it off is refused, so
// that it is neither shown nor stored there. The range is the room the host keeps the frame in, so
// that every value taken puts the frame where it was asked.
void TGIFApplication::SetHeight(int value) {
  const editor::FrameRoom room = host_.WindowRoom();
  CheckRange(value, room.Smallest.height(), room.Area.height(), "Height");
  QRect r = host_.WindowRect();
  r.setHeight(value);
  host_.SetWindowRect(r);
}

void TGIFApplication::SetWidth(int value) {
  const editor::FrameRoom room = host_.WindowRoom();
  CheckRange(value, room.Smallest.width(), room.Area.width(), "Width");
  QRect r = host_.WindowRect();
  r.setWidth(value);
  host_.SetWindowRect(r);
}

void TGIFApplication::SetLeft(int value) {
  const QRect area = host_.WindowRoom().Area;
  QRect r = host_.WindowRect();
  // The allowed range keeps the whole window inside the area. With an area starting at 0 and 1920
  // wide and a window 800 wide, Left may be 0..1120. A window wider than the area may only sit at
  // the area's left edge.
  CheckRange(value, area.left(), area.left() + area.width() - std::min(r.width(), area.width()), "Left");
  r.moveLeft(value);
  host_.SetWindowRect(r);
}

void TGIFApplication::SetTop(int value) {
  const QRect area = host_.WindowRoom().Area;
  QRect r = host_.WindowRect();
  CheckRange(value, area.top(), area.top() + area.height() - std::min(r.height(), area.height()), "Top");
  r.moveTop(value);
  host_.SetWindowRect(r);
}

// Returns the process id, narrowed to int.
int TGIFApplication::HInstance() const { return static_cast<int>(QCoreApplication::applicationPid()); }

// Values outside 0..2 are taken as 0 (normal).
void TGIFApplication::SetWindowState(int value) { host_.SetWindowState(value >= 0 && value <= 2 ? value : 0); }

bool TGIFApplication::CloseAll(bool) { return host_.CloseAll(); }

QString TGIFApplication::ExtractFileName(const QString& file) const {
  // Only '/' separates folders. With none, lastIndexOf gives -1 and the whole string is returned.
  return file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
}

QString TGIFApplication::ExtractFilePath(const QString& file) const {
  const int slash = file.lastIndexOf(QLatin1Char('/'));
  // The path keeps its trailing '/', and is empty when the name has no '/'.
  return slash < 0 ? QString() : file.left(slash + 1);
}

// Parameters come in height, width order while the host takes width, height. Both are reset to 0
// on failure, whatever the host left in them.
bool TGIFApplication::GetImageSize(const QString& file, int& height, int& width) {
  width = height = 0;
  if (host_.ImageSize(file, width, height)) return true;
  width = height = 0;
  return false;
}

QString TGIFApplication::InputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
  return host_.InputBox(caption, prompt, defaultText);
}

bool TGIFApplication::IsImageAnimation(const QString& file) const { return editor::IsAnimationFile(file); }

int TGIFApplication::MessageBox(const QString& text, const QString& caption, int flags) {
  // The low four bits choose the buttons, of which there are seven sets.
  CheckRange(flags & 0xF, 0, 6, "The buttons (the flags' low four bits)");
  return host_.MessageBox(text, caption, flags);
}

void TGIFApplication::Wait(int milliseconds) {
  // The nested event loop keeps handling events until the timer ends it, so the editor keeps
  // painting and responding during the wait.
  CheckRange(milliseconds, 0, std::numeric_limits<int>::max(), "The time to wait");
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

void TGIFApplication::SetDocumentIndex(int index) {
  // Choosing the tab already selected does nothing. An index out of range is passed to the host
  // without raising.
  if (index == host_.DocumentIndex()) return;
  host_.SetDocumentIndex(index);
  const editor::TDocuments& documents = host_.Documents();
  if (index >= 0 && index < documents.Count() && host_.DocumentIndex() != index)
    SwitchRefused(host_, documents.At(index)->FileName);
}

void TGIFApplication::NextDoc() {
  const TMDIChild* before = host_.Documents().Active();
  host_.NextDocument();
  // With one document or none there is nothing to switch to, so an unchanged active document is
  // not an error.
  if (host_.Documents().Count() > 1 && host_.Documents().Active() == before)
    SwitchRefused(host_, QStringLiteral("the next document"));
}

void TGIFApplication::PreviousDoc() {
  const TMDIChild* before = host_.Documents().Active();
  host_.PreviousDocument();
  if (host_.Documents().Count() > 1 && host_.Documents().Active() == before)
    SwitchRefused(host_, QStringLiteral("the previous document"));
}

bool TGIFApplication::IsFileOpen(const QString& file) {
  if (!host_.IsFileOpen(file)) return false;
  CheckBroughtForward(host_, file);
  return true;
}

bool TGIFApplication::OpenFile(const QString& file) {
  // Recorded before the call: the check applies only to a file that already had a tab, which the
  // host brings forward instead of opening again.
  const bool open = host_.TabIndexForFile(file) >= 0;
  const bool result = host_.OpenFile(file);
  // A file already open is brought forward instead.
  if (open) CheckBroughtForward(host_, file);
  return result;
}

bool TGIFApplication::MenuExists(const QString& path) const {
  return ResolveMenuPath(host_.MenuItems(), path) != nullptr;
}

std::shared_ptr<TIntfMenuItem> TGIFApplication::Menu(const QString& path) {
  QMenu* place = nullptr;
  QAction* item = ResolveMenuPath(host_.MenuItems(), path, &place);
  // Unlike MenuExists, a missing path raises instead of answering null.
  if (!item) throw AutomationError(kErrorNoSuchMenu, QString::fromLatin1(kMenuMissing).arg(path));
  return std::make_shared<TIntfMenuItem>(item, &host_, place);
}

}  // namespace movinta::automation
