/*
 * Edits one animation frame by frame: position, interlacing, local colour table, control-block
 * values, comments and the loop count. Each free function checks its input, records an undo entry
 * through Recorded or the Record* calls, and only then changes the TGIFImage and marks the
 * document modified. TFrameEditing ties these functions to the active document, the editor view
 * and playback, and refuses edits while playing_ is set. Typed delay and loop values wait in
 * pending_ until ApplyPendingInput applies them in one undo group under one write batch. Begin and
 * the document-change hook call ApplyPendingInput first, so waiting values land before any other
 * edit or switch.
 */
#include "editor/model/frame_editing.h"

#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/undo_captions.h"
#include "editor/model/undo_records.h"
#include "editor/model/working_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace movinta::editor {

using gif::TGIFAppExtNSLoop;
using gif::TGIFCommentExtension;
using gif::TGIFGraphicControlExtension;

// Returns null for any index outside the frame list, so callers test for null instead of checking
// the count themselves.
TGIFSubImage* FrameAt(TGIFImage& image, int index) {
  if (index < 0 || index >= image.Images().GetCount()) return nullptr;
  return image.Images().GetFrame(index);
}

// ---- a frame's values

namespace {
// Refuses when the animation has no global table, because the local table is a copy of it. The
// undo entry is recorded before Assign, so it holds the frame without a local table.
EditResult MakeLocalTable(TMDIChild& document, TGIFImage& image, TGIFSubImage& frame, int frameIndex,
                          const QString& caption) {
  EditResult out;
  if (image.GetGlobalColorMap().GetCount() == 0) {
    out.Outcome = EditOutcome::Refused;
    out.Message = QStringLiteral("Could not to create local color map. A global color map is required.");
    return out;
  }
  if (!Recorded(out, [&] { RecordLocalPaletteAdded(document, frameIndex, caption); })) return out;
  frame.ColorMap().Assign(image.GetGlobalColorMap());
  // The optimiser would reorder the entries under pixels that still index the global order, so
  // the copy keeps the global order and the frame shows exactly what it showed before.
  frame.FreeBitmap();
  out.Outcome = EditOutcome::Applied;
  return out;
}

// MapLocalToGlobal fills map with a global index for each local index and fails when a colour has
// none, so nothing changes on refusal.
EditResult DropLocalTable(TMDIChild& document, TGIFSubImage& frame, int frameIndex, const QString& caption) {
  EditResult out;
  std::array<std::uint8_t, 256> map{};
  if (!MapLocalToGlobal(frame, map)) {
    out.Outcome = EditOutcome::Refused;
    out.Message = QStringLiteral(
        "The global palette does not hold every color of this frame, so the local palette cannot be removed. "
        "Use the optimization wizard to remove the local palette.");
    return out;
  }
  // A table undo only puts the colours back; moved pixels need the whole animation.
  const bool inPlace = IsIdentity(map, 256);
  if (!Recorded(out, [&] {
        if (inPlace)
          RecordLocalPaletteRemoved(document, frameIndex, caption);
        else
          RecordAnimationChange(document, frameIndex, caption);
      }))
    return out;
  // The pixels are remapped while the local table still exists; clearing it afterwards leaves a
  // count of 0, which is what the LocalTable checks read as no local table.
  RemapFrame(frame, map);
  frame.ColorMap().Clear();
  frame.ColorMap().Changed();
  frame.FreeBitmap();
  out.Outcome = EditOutcome::Applied;
  return out;
}

// The largest value each field holds.
int FieldMaximum(FrameValue which) {
  // These limits match the widths of the format's fields: 16 bits for position and delay, 8 for
  // the transparent index, 3 for disposal. For example, ChangeFrameValue refuses a disposal of 8
  // before it records anything.
  switch (which) {
    case FrameValue::Interlaced: case FrameValue::Transparent: case FrameValue::LocalTable: return 1;
    case FrameValue::TransparentColor: return 255;
    case FrameValue::Disposal: return 7;
    default: return 65535;
  }
}

// These four live in the graphic control block, so setting one may first have to add that block.
bool ControlValue(FrameValue which) {
  return which == FrameValue::Transparent || which == FrameValue::TransparentColor || which == FrameValue::Delay ||
         which == FrameValue::Disposal;
}

// Whether the frame holds value already; gce is the frame's block for the control values.
bool HasValue(TGIFSubImage& frame, const TGIFGraphicControlExtension* gce, FrameValue which, int value) {
  // gce is dereferenced only for control values. ChangeFrameValue reaches this only when the block
  // exists or the value is not a control value.
  switch (which) {
    case FrameValue::Left: return value == frame.GetLeft();
    case FrameValue::Top: return value == frame.GetTop();
    case FrameValue::Interlaced: return (value != 0) == frame.GetInterlaced();
    case FrameValue::LocalTable: return (value != 0) == (frame.ColorMap().GetCount() > 0);
    case FrameValue::Transparent: return (value != 0) == gce->GetTransparent();
    // A transparent index counts as held only while transparency is on, because setting the index
    // also turns transparency on.
    case FrameValue::TransparentColor: return value == gce->GetTransparentColorIndex() && gce->GetTransparent();
    case FrameValue::Delay: return value == gce->GetDelay();
    case FrameValue::Disposal: return value == gce->GetDisposal();
  }
  // Any field not listed counts as already held, so ChangeFrameValue leaves it unchanged.
  return true;
}
}  // namespace

// Keeps the frame's right edge within a 16-bit screen. For example, width 100 gives 65435, and any
// width of 65535 or more gives 0.
int MaxFrameLeft(int frameWidth) { return std::max(0, 65535 - frameWidth); }
int MaxFrameTop(int frameHeight) { return std::max(0, 65535 - frameHeight); }

// Adds a block with delay 0 when the frame has none, so the reference is always valid; calling it
// can therefore change the frame.
TGIFGraphicControlExtension& ControlBlock(TGIFSubImage& frame) {
  if (!frame.GraphicControlExtension()) SetFrameDelay(frame, 0);
  return *frame.GraphicControlExtension();
}

// Returns the untouched result for a missing frame, a value outside 0..FieldMaximum, or a value
// the frame already holds.
EditResult ChangeFrameValue(TMDIChild& document, TGIFImage& image, int frameIndex, FrameValue which, int value,
                            const QString& caption) {
  EditResult out;
  TGIFSubImage* frame = FrameAt(image, frameIndex);
  if (!frame || value < 0 || value > FieldMaximum(which)) return out;
  TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
  // A frame without a control block shows no delay, no transparency and no disposal: setting one
  // of those adds the block in the same step, which its undo takes away again.
  const bool addsBlock = ControlValue(which) && !gce;
  // A frame without a block already shows delay 0, no transparency and no disposal, so 0 needs no
  // block. Transparent index 0 is a real colour, though: it still adds the block and turns
  // transparency on.
  if (addsBlock ? (value == 0 && which != FrameValue::TransparentColor) : HasValue(*frame, gce, which, value))
    return out;

  // The table helpers record their own undo entries and may refuse with a message.
  if (which == FrameValue::LocalTable) {
    out = value != 0 ? MakeLocalTable(document, image, *frame, frameIndex, caption)
                     : DropLocalTable(document, *frame, frameIndex, caption);
  } else if (Recorded(out, [&] {
               if (addsBlock)
                 RecordFrameControlAdded(document, frameIndex, caption);
               else if (ControlValue(which))
                 RecordFrameControlChange(document, frameIndex, caption);
               else
                 RecordFrameChange(document, frameIndex, caption);
             })) {
    // The block is created only after recording succeeds, so the entry holds the frame as it was
    // without one.
    if (addsBlock) gce = &ControlBlock(*frame);
    const bool yes = value != 0;
    switch (which) {
      case FrameValue::Left: frame->SetLeft(static_cast<std::uint16_t>(value)); break;
      case FrameValue::Top: frame->SetTop(static_cast<std::uint16_t>(value)); break;
      case FrameValue::Interlaced: frame->SetInterlaced(yes); break;
      // The frame's bitmap is freed because it depends on which pixels are transparent.
      case FrameValue::Transparent: gce->SetTransparent(yes); frame->FreeBitmap(); break;
      case FrameValue::TransparentColor:
        gce->SetTransparentColorIndex(value);
        gce->SetTransparent(true);
        // Choosing a transparent colour also sets disposal to background in the same undo step.
        gce->SetDisposal(gif::dmBackground);
        frame->FreeBitmap();
        break;
      case FrameValue::Delay: gce->SetDelay(static_cast<std::uint16_t>(value)); break;
      case FrameValue::Disposal: gce->SetDisposal(value); break;
      case FrameValue::LocalTable: break;
    }
    out.Outcome = EditOutcome::Applied;
  }
  // This covers both the table helpers and the switch above.
  if (out.Outcome == EditOutcome::Applied) document.SetModified(true);
  return out;
}

// Does nothing when the frame is missing or already has a block; otherwise it adds the block with
// the given delay and records the addition.
EditResult AddFrameControl(TMDIChild& document, TGIFImage& image, int frameIndex, int delay, const QString& caption) {
  EditResult out;
  TGIFSubImage* frame = FrameAt(image, frameIndex);
  if (!frame || frame->GraphicControlExtension()) return out;
  SetFrameDelay(*frame, delay);
  out.Outcome = EditOutcome::Applied;
  Recorded(out, [&] { RecordFrameControlAdded(document, frameIndex, caption); });
  document.SetModified(true);
  return out;
}

// ---- comments

QString CommentText(TGIFCommentExtension& comment) {
  // Lines are joined with '\n', and ChangeComment splits on '\n', so the comparison at its start
  // compares text in the same form.
  QStringList lines;
  for (const std::string& line : comment.Text()) lines << QString::fromStdString(line);
  return lines.join(QLatin1Char('\n'));
}

// Comments always go on frame 0; the new one's index is taken to be the last extension. Returns -1
// when the animation has no frame.
int AddComment(TMDIChild& document, TGIFImage& image, const QString& text) {
  TGIFSubImage* frame = FrameAt(image, 0);
  if (!frame) return -1;
  AddCommentExtension(*frame, text);
  const int index = frame->Extensions().GetCount() - 1;
  RecordCommentAdded(document, 0, index);
  document.SetModified(true);
  return index;
}

namespace {
// Returns null for an index out of range or for an extension that is not a comment (the
// dynamic_cast fails).
TGIFCommentExtension* CommentAt(TGIFImage& image, int frameIndex, int extension) {
  TGIFSubImage* frame = FrameAt(image, frameIndex);
  if (!frame || extension < 0 || extension >= frame->Extensions().GetCount()) return nullptr;
  return dynamic_cast<TGIFCommentExtension*>(frame->Extensions().GetExtension(extension));
}
}  // namespace

bool ChangeComment(TMDIChild& document, TGIFImage& image, int frameIndex, int extension, const QString& text) {
  TGIFCommentExtension* c = CommentAt(image, frameIndex, extension);
  if (!c || CommentText(*c) == text) return false;
  // Recorded before the text is replaced, so undo gets the old lines back.
  RecordCommentChanged(document, frameIndex, extension);
  c->Text().clear();
  for (const QString& line : text.split(QLatin1Char('\n'))) c->Text().push_back(line.toStdString());
  document.SetModified(true);
  return true;
}

bool RemoveComment(TMDIChild& document, TGIFImage& image, int frameIndex, int extension) {
  TGIFCommentExtension* c = CommentAt(image, frameIndex, extension);
  if (!c) return false;
  RecordCommentRemoved(document, frameIndex, extension);
  // The index was checked by CommentAt, and the entry was recorded while the comment still
  // existed.
  image.Images().GetFrame(frameIndex)->Extensions().Delete(extension);
  document.SetModified(true);
  return true;
}

// ---- the active animation

TFrameEditing::TFrameEditing(TDocuments& documents) : documents_(documents) {
  // Only the active document plays: playback ends before another document takes its place.
  documents_.BeforeDocumentChange = [this] {
    // Waiting values are applied while their document is still active, because ApplyPendingInput
    // drops them once another document is active.
    ApplyPendingInput();
    if (playing_ && StopPlayback) StopPlayback();
  };
}

TFrameEditing::~TFrameEditing() {
  // The hook captures this, so it is cleared before the object goes away.
  documents_.BeforeDocumentChange = nullptr;
}

bool TFrameEditing::CanEdit() const { return documents_.Active() != nullptr && !playing_; }

// Typed values are applied first, so they form their own undo group ahead of the new edit. Begin
// also shows the pause message when playing.
bool TFrameEditing::Begin() {
  ApplyPendingInput();
  return Active() != nullptr && !RefusedWhilePlaying();
}

void TFrameEditing::Finish(int show) {
  EditorView()->RepaintFrames();
  EditorView()->ShowFrame(show);
}

int TFrameEditing::SelectedFrame() const { return EditorView()->SelectedFrame(); }

int TFrameEditing::FrameCount() const { return SharedImage()->Images().GetCount(); }

// A single selected frame has equal first and last ends.
bool TFrameEditing::RangeSelected() const {
  return EditorView()->SelectionFirst() != EditorView()->SelectionLast();
}

// The range is clamped to the frame list whichever end comes first. For example, ends 5 and 2 with
// 4 frames give 2 and 3. The result is empty when nothing valid is selected.
std::vector<int> TFrameEditing::SelectedFrames() const {
  std::vector<int> out;
  const int count = FrameCount();
  if (RangeSelected()) {
    const int first = std::max(0, std::min(EditorView()->SelectionFirst(), EditorView()->SelectionLast()));
    const int last = std::min(count - 1, std::max(EditorView()->SelectionFirst(), EditorView()->SelectionLast()));
    for (int i = first; i <= last; ++i) out.push_back(i);
  } else if (SelectedFrame() >= 0 && SelectedFrame() < count) {
    out.push_back(SelectedFrame());
  }
  return out;
}

// Inserts just after the selected frame. For example, frame 2 of 3 gives 3, and no selection or no
// frames gives 0.
int TFrameEditing::InsertPosition() const {
  const int count = FrameCount();
  if (count == 0 || SelectedFrame() < 0) return 0;
  return std::min(SelectedFrame() + 1, count);
}

bool TFrameEditing::PrepareShowFrame(int index) {
  TMDIChild* document = Active();
  if (!document) return false;
  TGIFImage& image = *SharedImage();
  TGIFSubImage* frame = FrameAt(image, index);
  if (!frame) return false;
  // ControlBlock adds a block to a frame that has none before its transparent colour is read.
  TGIFGraphicControlExtension& gce = ControlBlock(*frame);
  document->DrawTransparent = frame->Transparent();
  document->TransparentColor = gce.GetTransparentColor();
  document->CurrentFrame = index;
  // A selected range is kept; only a single selection follows the shown frame.
  if (!RangeSelected()) EditorView()->SetSelectedFrame(index);
  // -1 reloads the loop count from the image.
  SetLoopControls(-1);
  return true;
}

bool TFrameEditing::RefusedWhilePlaying() const {
  if (!playing_) return false;
  EditorView()->StatusText(2, Tr(frame_texts::kPauseToEdit));
  return true;
}

// ---- frame and loop properties

void TFrameEditing::ApplyFrameProperties(int index, int what, int delay, int disposal) {
  // While playing, document stays null and nothing is applied.
  TMDIChild* document = playing_ ? nullptr : Active();
  TGIFImage& image = *SharedImage();
  if (!document || !FrameAt(image, index)) return;
  BusyScope busy;
  const QString delayCaption = undo_captions::ChangeOf(undo_captions::kDelay);
  // A frame without a control block takes the default delay, whatever was typed.
  if (!FrameAt(image, index)->GraphicControlExtension()) {
    Applied(AddFrameControl(*document, image, index, Settings().DefaultDelay, delayCaption));
    EditorView()->RepaintFrames();
    return;
  }
  bool delayChanged = false;
  // Bit 1 of what asks for the delay and bit 2 for the disposal; both may be set.
  if (what & 1) {
    const EditResult result = ChangeFrameValue(*document, image, index, FrameValue::Delay, delay, delayCaption);
    delayChanged = Applied(result);
    // A refused delay change also skips the disposal.
    if (result.Outcome == EditOutcome::Refused) return;
  }
  // The panel offers the four disposals the format defines.
  if ((what & 2) && disposal <= 3)
    Applied(ChangeFrameValue(*document, image, index, FrameValue::Disposal, disposal,
                             undo_captions::ChangeOf(undo_captions::kDisposal)));
  // Only a delay change is repainted here.
  if (delayChanged) EditorView()->RepaintFrames();
}

void TFrameEditing::ApplyToSelection(int what, int delay, int disposal) {
  if (!Begin()) return;
  // The working copy is written at the batch's end, still under the hourglass.
  BusyScope busy;
  TWriteBatch batch(documents_);
  const std::vector<int> frames = SelectedFrames();
  // The group expects one entry per selected frame, and its caption names the delay whenever bit 1
  // is set.
  const TUndoGroup group(documents_, static_cast<int>(frames.size()),
                         undo_captions::ChangeOf((what & 1) ? undo_captions::kDelay : undo_captions::kDisposal),
                         std::max(0, SelectedFrame()));
  if (!group.Recorded()) return;
  StepProgress progress(static_cast<int>(frames.size()));
  for (std::size_t k = 0; k < frames.size(); progress.Step(static_cast<int>(++k)))
    ApplyFrameProperties(frames[k], what, delay, disposal);
  Finish(SelectedFrame());
}

void TFrameEditing::ApplyDelayToSelection(int delay) { ApplyToSelection(1, delay, -1); }

void TFrameEditing::ApplyDisposalToSelection(int disposal) { ApplyToSelection(2, -1, disposal); }

// -1 means reading the count from the image; any other value is taken as it stands.
void TFrameEditing::SetLoopControls(int count) {
  loopCount_ = count == -1 ? GetLoopCount(*SharedImage()) : count;
}

// A count of 1 means no loop extension, and 0 means an endless loop. For example, a stored 1 with
// a typed 3 adds an extension holding 3, while typing 1 over 3 removes the extension.
void TFrameEditing::ApplyLoopChange(bool infinite, int count) {
  TMDIChild* document = Active();
  TGIFImage& image = *SharedImage();
  TGIFSubImage* first = FrameAt(image, 0);
  if (!document || !first || playing_) return;
  // What the image holds now, which the panel shows unless an undo changed it since.
  loopCount_ = GetLoopCount(image);
  const QString caption = Tr(undo_captions::kChangeAnimationLoop);
  bool changed = false;
  if (infinite) {
    // An endless loop over one that is already endless (0) changes nothing.
    if (loopCount_ == 1) {
      AddLoopExtension(image, 0, 0);
      changed = Record(RecordLoopAdded, *document, caption);
    } else if (loopCount_ > 1) {
      if (!Record(RecordLoopChanged, *document, caption)) return;
      SetLoopCount(image, 0);
      changed = true;
    }
    if (changed) loopCount_ = 0;
  } else if (count != loopCount_ && count >= 1 && count <= 65535) {
    if (count == 1) {
      if (TGIFAppExtNSLoop* loop = FindLoopExtension(*first)) {
        if (!Record(RecordLoopRemoved, *document, caption)) return;
        delete loop;
        changed = true;
      }
    } else if (loopCount_ == 1) {
      AddLoopExtension(image, 0, count);
      changed = Record(RecordLoopAdded, *document, caption);
    } else {
      if (!Record(RecordLoopChanged, *document, caption)) return;
      SetLoopCount(image, count);
      changed = true;
    }
    if (changed) loopCount_ = count;
  }
  if (changed) document->SetModified(true);
}

void TFrameEditing::Undo() {
  ApplyPendingInput();
  if (!CanEdit()) return;
  Active()->Undo();
  // An undone whole-animation entry may bring back another number of frames, and leaves the
  // encoded data of the frames it replaced behind (the data of another animation's worth).
  if (Active()) {
    TGIFImage& image = *SharedImage();
    // When the cache holds more than twice as many entries as there are frames, the others'
    // encoded data is dropped. For example, 25 entries for 10 frames triggers the drop.
    if (image.EncodedDataCache && image.EncodedDataCache->Entries() > 2 * static_cast<std::size_t>(FrameCount()))
      image.DropOthersEncodedData();
    EditorView()->FrameCountChanged(FrameCount());
  }
  EditorView()->RepaintFrames();
}

// ---- typed values

void TFrameEditing::PendFor(const std::function<void(PendingInput&)>& value) {
  // Values wait for one document at a time, and the callback fills the fields that were typed.
  TMDIChild* document = Active();
  if (!document) return;
  // Values typed for another document go to it first.
  if (pending_.Document && pending_.Document != document) ApplyPendingInput();
  pending_.Document = document;
  value(pending_);
  // PendingTimer gets true whenever values wait and false once they are taken.
  if (PendingTimer) PendingTimer(true);
}

void TFrameEditing::TypeDelay(int delay) {
  PendFor([&](PendingInput& p) {
    p.Delay = true;
    p.DelayValue = delay;
    // The frames are captured when the value is typed, so the delay goes to the frames selected at
    // that moment.
    p.Frames = SelectedFrames();
  });
}

void TFrameEditing::TypeLoop(bool infinite, int count) {
  PendFor([&](PendingInput& p) {
    p.Loop = true;
    p.Infinite = infinite;
    p.LoopValue = count;
  });
}

void TFrameEditing::ApplyPendingInput() {
  // applying_ stops a nested call from applying the same input twice.
  if (applying_ || !pending_.Document) return;
  // Long work lets timers in while it keeps the window painted: the values wait for its end.
  if (BusyScope::Pumping()) {
    if (PendingTimer) PendingTimer(true);
    return;
  }
  // pending_ is emptied before the work starts, so anything typed during it waits as a new set.
  const PendingInput input = std::exchange(pending_, PendingInput{});
  if (PendingTimer) PendingTimer(false);
  // Every switch, save and close applies what is waiting first, so the document the values were
  // typed for is still the active one; a document closed without that takes its values with it.
  if (input.Document != Active() || documents_.IndexOf(input.Document) < 0) return;
  applying_ = true;
  {
    TWriteBatch batch(documents_);
    // The group holds one entry per delayed frame plus one for the loop, and its caption names the
    // delay when both were typed.
    const TUndoGroup group(
        documents_, static_cast<int>(input.Delay ? input.Frames.size() : 0) + (input.Loop ? 1 : 0),
        input.Delay ? undo_captions::ChangeOf(undo_captions::kDelay) : Tr(undo_captions::kChangeAnimationLoop),
        std::max(0, SelectedFrame()));
    if (group.Recorded()) {
      if (input.Delay)
        for (int index : input.Frames) ApplyFrameProperties(index, 1, input.DelayValue, -1);
      if (input.Loop) ApplyLoopChange(input.Infinite, input.LoopValue);
    }
  }
  applying_ = false;
  EditorView()->RepaintFrames();
  EditorView()->ShowFrame(SelectedFrame());
}

}  // namespace movinta::editor
