/*
 * Carries out the frame and animation commands for the active document, on top of TFrameEditing.
 * Most commands first call Begin() and go no further when it fails. The work itself is handed to
 * free functions that take *this, and Finish(SelectedFrame()) is called after a success. Every new
 * picture goes through InsertBitmapFrame, which asks all its questions (oversize trimming, palette
 * defaults) before it changes anything. Copy and cut keep their frames in the clipboard_ member.
 * Paste uses that copy only while the clipboard still holds its marker; otherwise it takes the
 * clipboard's picture as one frame.
 */
#include "editor/commands/frame_commands.h"

#include "editor/model/registry.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/text_helpers.h"
#include "editor/model/undo_captions.h"
#include "gif/texts.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace movinta::editor {

using gif::Bitmap;
using gif::TGIFGraphicControlExtension;

namespace {

// Says why a frame (numbered from 1, 0 for none) cannot take the transparent colour.
bool RefuseWithoutRoom(int frame) {
  // Frame number 0 means every frame has room, so the caller goes on and no message is shown.
  if (frame == 0) return false;
  ShowMessage(Tr(frame_texts::kNoRoomForTransparentColor).arg(frame), MessageType::Warning, kOk);
  return true;
}

}  // namespace

TFrameCommands::TFrameCommands(TDocuments& documents) : TFrameEditing(documents) {}

// The frames copied by CopyFrames are deleted together with the commands.
TFrameCommands::~TFrameCommands() { DeleteFrameClipboard(); }

void TFrameCommands::ReportError(const QString& text) { ShowMessage(text, MessageType::Error, kOk); }

// ---- adding frames

std::optional<bool> TFrameCommands::AskPaletteDefaults(TGIFImage& image, const Bitmap& bitmap) {
  // The PaletteType setting gives the default. Only pictures of 8, 24 or 32 bits per pixel go
  // through the palette defaults; any other depth keeps that default.
  bool reduce = SettingsInt("PaletteType", 0) == 0;
  const int bits = bitmap.BitsPerPixel();
  if (bits == 8 || bits == 24 || bits == 32) {
    BusyScope busy;
    // When PaletteDefaults is 0 the dialog is asked, and a cancel gives nullopt. Callers treat
    // nullopt as cancelling the whole insert.
    if (SettingsInt("PaletteDefaults", 0) == 0 && !EditDialogs()->AskPaletteDefaults()) return std::nullopt;
    reduce = ApplyPaletteDefaults(image);
  }
  return reduce;
}

std::unique_ptr<TGIFSubImage> TFrameCommands::MakeNewFrame(TGIFImage& image, const Bitmap& bitmap) {
  QString error;
  // A null frame has already been reported with MakeFrame's error text.
  std::unique_ptr<TGIFSubImage> frame = MakeFrame(image, bitmap, &error);
  if (!frame) ShowMessage(error, MessageType::Error, kOk);
  return frame;
}

std::optional<int> TFrameCommands::AskOversizeMode(const Bitmap& bitmap) {
  TGIFImage& image = *SharedImage();
  // -1 means no question arises: the animation is empty, or the picture fits with one pixel to
  // spare. For a 100x80 animation, a 101x81 picture gives -1 while a 102x80 picture goes on to the
  // question.
  if (image.Images().GetCount() == 0) return -1;
  if (bitmap.Width() <= image.GetWidth() + 1 && bitmap.Height() <= image.GetHeight() + 1) return -1;
  // With ClipDefault set, the ClipFrame setting answers instead of the dialog: 1 trims, 0 keeps
  // the picture whole.
  if (SettingsInt("ClipDefault", 0) != 0) return SettingsInt("ClipFrame", 1) != 0 ? 1 : 0;
  const std::optional<bool> trim = EditDialogs()->AskOversize();
  if (!trim) return std::nullopt;
  return *trim ? 1 : 0;
}

int TFrameCommands::InsertBitmapFrame(const Bitmap& bitmap, int position, const QString& caption,
                                      int transparentIndex) {
  // Returns -1 on a cancel or a failure; otherwise it returns what AddNewFrame returns.
  ApplyPendingInput();
  if (RefusedWhilePlaying()) return -1;
  // Every question is asked before anything changes, so that a cancel leaves all as it was.
  const std::optional<int> oversize = AskOversizeMode(bitmap);
  if (!oversize) return -1;
  // A trimmed picture is copied only as far as it is kept, and a big part of a photo aside, while
  // the window stays painted. Otherwise the caller's picture is read as it is.
  Bitmap trimmed;
  if (*oversize == 1) {
    const int width = SharedImage()->GetWidth(), height = SharedImage()->GetHeight();
    // Only the part that stays is counted. For a 100x80 animation and a 300x50 picture, kept is
    // 100*50 = 5000 pixels.
    const std::uint64_t kept = std::uint64_t(std::min(width, bitmap.Width())) * std::min(height, bitmap.Height());
    BusyScope::RunAsideFor(kept, [&] { trimmed = CroppedBitmap(bitmap, width, height); }, Tr(gif::texts::Loading));
  }
  const Bitmap& picture = *oversize == 1 ? trimmed : bitmap;
  TMDIChild* created = nullptr;
  // With no document open, one is made for the frame. It is freed again below when no frame comes
  // of the picture, so a cancel leaves no empty document behind.
  if (!Active()) {
    created = Documents().NewDocument();
    if (!created) return -1;
  }
  TGIFImage& image = *SharedImage();
  const std::optional<bool> reduce = AskPaletteDefaults(image, picture);
  // A cancelled palette question (reduce empty) means no frame is made.
  std::unique_ptr<TGIFSubImage> frame = reduce ? MakeNewFrame(image, picture) : nullptr;
  if (!frame) {
    if (created) Documents().FreeChildWindow(created);
    return -1;
  }
  // The flag is true only when the oversize question, or the ClipDefault settings, chose to keep
  // an oversize picture whole.
  return AddNewFrame(*this, std::move(frame), picture, position, *reduce, *oversize == 0, caption, transparentIndex);
}

bool TFrameCommands::InsertBitmapAt(TGIFImage& image, const Bitmap& bitmap, int delay) {
  ApplyPendingInput();
  TMDIChild* document = Active();
  if (!document || RefusedWhilePlaying()) return false;
  // Merging the tables recolours a long animation, whose working copy then takes a while: the
  // window stays painted meanwhile.
  BusyScope busy;
  // With no selection, SelectedFrame below 0 becomes 0, so the frame goes after the first one.
  const int selected = std::max(0, SelectedFrame());
  std::unique_ptr<TGIFSubImage> frame = MakeNewFrame(image, bitmap);
  if (!frame) return false;
  return InsertFrameAfter(*this, image, std::move(frame), selected, delay);
}

// ---- deleting and moving

void TFrameCommands::DeleteFrames() {
  if (!Begin()) return;
  DeleteSelectedFrames(*this);
}

void TFrameCommands::MoveSelected(int to) {
  if (!Begin()) return;
  MoveSelectedFrame(*this, to);
}

void TFrameCommands::MoveFrameLeft() { MoveSelected(SelectedFrame() - 1); }
void TFrameCommands::MoveFrameRight() { MoveSelected(SelectedFrame() + 1); }
void TFrameCommands::MoveFrameToBeginning() { MoveSelected(0); }
void TFrameCommands::MoveFrameToEnd() { MoveSelected(FrameCount() - 1); }

bool TFrameCommands::DragFramesTo(int target) {
  if (!Begin()) return false;
  return DragSelectedFrames(*this, target);
}

int TFrameCommands::DropBitmapAt(const Bitmap& bitmap, int target) {
  if (!Begin()) return -1;
  // The drop target must be an existing frame index; anything else inserts nothing.
  if (target < 0 || target >= FrameCount()) return -1;
  return InsertBitmapFrame(bitmap, target, Tr(undo_captions::kAddFrame));
}

int TFrameCommands::DropFrameOnDocument(TMDIChild* target) {
  // Only another document that is still in the open list may receive the frame.
  if (!Begin() || !target || target == Active() || Documents().IndexOf(target) < 0) return -1;
  TGIFSubImage* frame = FrameAt(*SharedImage(), SelectedFrame());
  if (!frame || frame->IsEmpty()) return -1;
  // The picture is copied while the source document is still active. After Activate, the active
  // document is the target.
  const Bitmap copy = frame->GetBitmap();
  if (!Documents().Activate(target)) return -1;
  EditorView()->DocumentLoaded(target);
  return InsertBitmapFrame(copy, InsertPosition(), Tr(undo_captions::kDragAndDropImage));
}

// ---- clipboard

void TFrameCommands::DeleteFrameClipboard() { clipboard_.Delete(); }

bool TFrameCommands::CopyFrames() {
  if (!Begin()) return false;
  const std::vector<int> frames = SelectedFrames();
  // An empty selection copies nothing.
  if (frames.empty()) return false;
  return clipboard_.Copy(*SharedImage(), frames);
}

bool TFrameCommands::CutFrames() {
  // The frames are deleted only once the copy has succeeded. The batch groups the delete with
  // marking the document modified.
  if (!CopyFrames()) return false;
  TWriteBatch batch(Documents());
  DeleteFrames();
  if (Active()) Active()->SetModified(true);
  return true;
}

bool TFrameCommands::CanPaste(bool commentsPageShown) const { return clipboard_.CanPaste(commentsPageShown); }

int TFrameCommands::PasteOneFrame(const Bitmap& bitmap, int transparentIndex) {
  return InsertBitmapFrame(bitmap, InsertPosition(), Tr(undo_captions::kPasteFrame), transparentIndex);
}

int TFrameCommands::PasteFrameCopy(TGIFImage& copy) {
  return editor::PasteFrameCopy(*this, copy, SettingsInt("PaletteType", 0),
                                [this](const Bitmap& picture, int transparentIndex) {
                                  return PasteOneFrame(picture, transparentIndex);
                                });
}

bool TFrameCommands::Paste(bool commentsPageShown) {
  ApplyPendingInput();
  if (RefusedWhilePlaying()) return false;
  IClipboard* clipboard = Clipboard();
  if (!clipboard) return false;
  // On the comments page, text on the clipboard is pasted as a comment before any picture is
  // looked at.
  if (commentsPageShown && clipboard->HasFormat(QStringLiteral("text/plain")))
    return PasteComment(QString::fromUtf8(clipboard->Data(QStringLiteral("text/plain"))));
  if (!clipboard->HasFormat(QString::fromLatin1(kBitmapMimeType))) return false;
  BusyScope busy;
  // The copy is ours only when the marker that came with it is still there; a picture copied by
  // another program since then is pasted alone, whatever its size.
  if (clipboard_.HoldsOwnCopy()) {
    std::unique_ptr<TGIFImage> copy = ReadGifAside(clipboard_.File()).Image;
    // When the stored copy cannot be read, the picture on the clipboard is pasted alone instead.
    if (copy) return PasteFrameCopy(*copy) >= 0;
  }
  QImage picture;
  // An unreadable bitmap pastes nothing.
  if (!picture.loadFromData(clipboard->Data(QString::fromLatin1(kBitmapMimeType))) || picture.isNull())
    return false;
  return PasteOneFrame(QImageToBitmap(picture)) >= 0;
}

bool TFrameCommands::PasteComment(const QString& text) {
  if (!Begin()) return false;
  if (!AddFirstFrameComment(*this, text)) {
    ShowMessage(Tr(frame_texts::kNoCommentFromClipboard), MessageType::Error, kOk);
    return false;
  }
  return true;
}

bool TFrameCommands::CanPasteComment() const {
  IClipboard* clipboard = Clipboard();
  return Active() && !Playing() && clipboard && clipboard->HasFormat(QStringLiteral("text/plain"));
}

bool TFrameCommands::PasteClipboardComment() {
  ApplyPendingInput();
  if (!CanPasteComment()) return false;
  return PasteComment(QString::fromUtf8(Clipboard()->Data(QStringLiteral("text/plain"))));
}

int TFrameCommands::AddFrameFiles(const QStringList& files, const PictureReader& read) {
  ApplyPendingInput();
  // Returns how many files became frames. All of them share one undo group, sized to the number of
  // files.
  if (!read || RefusedWhilePlaying()) return 0;
  BusyScope busy;
  TWriteBatch batch(Documents());
  const TUndoGroup group(Documents(), static_cast<int>(files.size()), Tr(undo_captions::kAddFrame),
                         std::max(0, SelectedFrame()));
  // When the undo entry could not be recorded, no file is read.
  if (!group.Recorded()) return 0;
  int added = 0;
  StepProgress progress(static_cast<int>(files.size()), Tr(frame_texts::kInsertingFrame));
  // The step runs on continue as well, so skipped files still advance the progress.
  for (qsizetype k = 0; k < files.size(); progress.Step(static_cast<int>(++k))) {
    const QString& file = files[k];
    Bitmap picture;
    QString error;
    if (!read(file, picture, &error)) {
      // A file that fails is skipped. A warning is shown only when the reader gave a reason.
      if (!error.isEmpty()) ShowMessage(error, MessageType::Warning, kOk);
      continue;
    }
    if (InsertBitmapFrame(picture, InsertPosition(), Tr(undo_captions::kAddFrame)) >= 0) ++added;
  }
  return added;
}

// ---- animation commands

bool TFrameCommands::ChangeGlobalPalette() {
  if (!Begin()) return false;
  TGIFImage& image = *SharedImage();
  // An animation without a global table has no palette to edit.
  if (image.GetGlobalColorMap().GetCount() == 0) return false;
  std::unique_ptr<TCmdColorMap> edited = EditDialogs()->EditGlobalPalette(image.GetGlobalColorMap());
  if (!edited) return false;
  TMDIChild& document = *Active();
  const QString caption = Tr(undo_captions::kChangeGlobalPalette);
  // The deleting edit is tried first. SetGlobalPalette is used only when that hook is unset or
  // declines.
  if (!ApplyDeletingPaletteEdit || !ApplyDeletingPaletteEdit(document, image, caption)) {
    if (!SetGlobalPalette(*this, *edited, caption)) return false;
  }
  // The working copy is reloaded only when flushing it succeeded and it names a file.
  if (document.FlushWorkingCopy() && !document.WorkingCopy.isEmpty()) Documents().ReloadDocument(document.WorkingCopy);
  Finish(SelectedFrame());
  return true;
}

bool TFrameCommands::OptimizeAnimation() {
  if (!Begin()) return false;
  TGIFImage& image = *SharedImage();
  // The loop block is brought in line with whether the animation plays before the wizard reads it.
  NormalizeLoopBlock(image, AnimationPlays(image));
  if (!EditDialogs()->RunOptimizeWizard()) return false;
  Finish(SelectedFrame());
  return true;
}

bool TFrameCommands::AnimationInfo() {
  if (!Begin()) return false;
  TGIFImage& image = *SharedImage();
  NormalizeLoopBlock(image, AnimationPlays(image));
  const std::optional<LoopChoice> choice = EditDialogs()->AskAnimationInfo();
  if (!choice) return false;
  ApplyLoopChange(choice->Infinite, choice->Count);
  // The panel then shows what the image says, endless included.
  SetLoopControls(-1);
  Finish(SelectedFrame());
  return true;
}

bool TFrameCommands::ResizeAnimationCommand() {
  if (!Begin()) return false;
  TGIFImage& image = *SharedImage();
  const std::optional<ResizeChoice> choice = EditDialogs()->AskResize(image.GetWidth(), image.GetHeight());
  // Choosing the current size changes nothing and records no undo.
  if (!choice || (choice->Width == image.GetWidth() && choice->Height == image.GetHeight())) return false;
  // One scope from the undo entry to the working copy: the window is painted all through.
  BusyScope busy;
  if (!ChangeAnimationSize(*this, choice->Width, choice->Height)) return false;
  Finish(SelectedFrame());
  return true;
}

bool TFrameCommands::GlobalChange() {
  if (!Begin()) return false;
  TGIFImage& image = *SharedImage();
  TGIFSubImage* selected = FrameAt(image, SelectedFrame());
  if (!selected) selected = FrameAt(image, 0);
  if (!selected) return false;
  GlobalChangeCaptions captions;
  captions.RemoveTransparent = selected->Transparent();
  captions.RemoveInterlaced = selected->GetInterlaced();
  captions.RemoveLocalPalette = selected->ColorMap().GetCount() > 0;
  const std::optional<GlobalChangeChoice> choice = EditDialogs()->AskGlobalChange(captions);
  if (!choice) return false;
  bool delayOk = false;
  const int delay = choice->DelayText.trimmed().toInt(&delayOk);
  // The delay counts only as a number from 0 to 65535, so "70000" leaves every frame's delay as it
  // was.
  delayOk = delayOk && delay >= 0 && delay <= 65535 && IsNumberText(choice->DelayText);
  // When no field was touched and the delay is unusable, nothing is done.
  if (!delayOk && choice->Disposal < 0 && !choice->TransparentTouched && !choice->InterlacedTouched &&
      !choice->LocalPaletteTouched)
    return false;
  // Removing local tables moves each frame's pixels onto the global table; when a frame shows a
  // colour the global table lacks, nothing is changed at all.
  const bool removeLocal =
      choice->LocalPaletteTouched && choice->LocalPaletteChecked && captions.RemoveLocalPalette;
  std::vector<IndexMap> toGlobal;
  if (!MapLocalTablesToGlobal(image, removeLocal, toGlobal)) {
    ShowMessage(Tr(frame_texts::kCannotRemoveLocalPalettes), MessageType::Information, kOk);
    return false;
  }
  // A frame whose full table lacks the colour could not take it: the whole change is refused.
  if (choice->TransparentTouched && !captions.RemoveTransparent && choice->TransparentChecked &&
      RefuseWithoutRoom(FrameWithoutRoomFor(image, choice->Transparent.Color, 0, image.Images().GetCount() - 1)))
    return false;
  BusyScope busy;
  if (!ApplyGlobalChange(*this, captions, *choice, delayOk, delay, toGlobal)) return false;
  Finish(SelectedFrame());
  return true;
}

std::optional<PickedColor> TFrameCommands::MakeAnimationTransparent(const PickedColor& start) {
  if (!Begin()) return std::nullopt;
  const std::optional<PickedColor> picked = EditDialogs()->PickColor(-1, start);
  if (!picked) return std::nullopt;
  TGIFImage& image = *SharedImage();
  // Only the first frame is given the picked colour; the others keep their own.
  if (RefuseWithoutRoom(FrameWithoutRoomFor(image, picked->Color, 0, 0))) return std::nullopt;
  if (!SetAnimationTransparent(*this, picked->Color)) return std::nullopt;
  Finish(SelectedFrame());
  return picked;
}

bool TFrameCommands::ChangeTransparentColor() {
  if (!Begin()) return false;
  const int index = SelectedFrame();
  TGIFSubImage* frame = FrameAt(*SharedImage(), index);
  if (!frame) return false;
  TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
  PickedColor start;
  // A frame without a graphic control extension starts the picker from a default PickedColor.
  if (gce) start = {gce->GetTransparentColor(), gce->GetTransparentColorIndex()};
  const std::optional<PickedColor> picked = EditDialogs()->PickColor(index, start);
  const bool changed = picked && SetFrameTransparentColor(*this, index, *picked);
  // Finish runs even when the pick is cancelled or fails.
  Finish(index);
  return changed;
}

bool TFrameCommands::ReverseFrames(bool playForever, int loopText) {
  if (!Begin()) return false;
  TGIFImage& image = *SharedImage();
  if (!HasSeveralFrames(image)) {
    // Without several frames there is nothing to reverse; the beep is the only answer.
    MessageBeep();
    return false;
  }
  // The loop count kept is 0 for endless play and the panel's count otherwise; a loopText of 3
  // keeps 3.
  const int keep = playForever ? 0 : loopText;
  BusyScope busy;
  if (!ReverseFrameOrder(*this, keep)) return false;
  Finish(SelectedFrame());
  return true;
}

}  // namespace movinta::editor
