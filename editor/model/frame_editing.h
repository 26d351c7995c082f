// Editing the active animation's frames. One writer per change of a frame's values: its offsets,
// interlacing, transparency, delay, disposal and local colour table are changed only by
// ChangeFrameValue, whichever road asks (the frame inspector, the property panel and the frame
// commands, scripts); each road checks the value by its own rule first. The frame's comments and
// its local table's entries (palette_edits.h) have their writers here and beside it.
//
// TFrameEditing is the active animation as the frame commands edit it: its document, the frames
// selected in the strip, whether an animation plays, and the loop setting and the values typed into
// the property panel. Every change here and in the frame list, the frame clipboard and the
// whole-animation changes works on the shared working image in one order: the undo entry first (an
// addition once the new item exists), then the change, then the document's modified flag, which
// writes its working copy; then the frame is shown again.
//
// Edits run only while a document is active and no animation plays. Delay and loop values typed
// into the panel wait a moment before they apply; whatever is waiting applies, to the document it
// was typed for, before any other command runs and before the documents switch, save or close.
// Nothing here asks the user anything: an undo entry that cannot be made is reported through
// ReportError, which the commands above show, or handed back in an EditResult.
#pragma once

#include "editor/model/document.h"
#include "editor/model/edit_result.h"

#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <vector>

namespace movinta::editor {

namespace frame_texts {
inline constexpr const char* kPauseToEdit = "The animation is playing: pause it to edit.";
}  // namespace frame_texts

// The frame at index, null when there is none.
TGIFSubImage* FrameAt(TGIFImage& image, int index);

// The largest left or top offset of a frame of that size: it must end inside 16-bit coordinates.
int MaxFrameLeft(int frameWidth);
int MaxFrameTop(int frameHeight);

// TransparentColor picks the entry the frame is transparent on: the frame becomes transparent on
// it and is restored to the background, as the frame's transparent colour command makes it.
enum class FrameValue { Left, Top, Interlaced, Transparent, TransparentColor, LocalTable, Delay, Disposal };

// The one writer of a frame's values. Sets one value of frame frameIndex: a number for the offsets,
// the delay and the disposal, the entry for the transparent colour, 0 or 1 for interlacing,
// transparency and having a local table. Records the undo entry under caption (offsets and
// interlacing as a frame change, the control block's values as a control change, a local table as
// a table change or, when its removal moves pixels, over the whole animation), makes the change and
// marks the document modified. Unchanged when the frame already has the value, when the value does
// not fit its field, and for the control block's values when the frame has no block (AddFrameControl
// gives it one). A local table is a copy of the global one in its order, refused without a global
// table; taking it away moves the pixels to where the global table holds their colours, and is
// refused when the global table lacks one of them. Refused, changing nothing, when the undo entry
// cannot be made.
EditResult ChangeFrameValue(TMDIChild& document, TGIFImage& image, int frameIndex, FrameValue which, int value,
                            const QString& caption);
// Gives a frame without a control block one with delay, recorded as an addition once it is there
// so that undoing takes it away again, and marks the document modified. The block stays when its
// entry cannot be made, and the result says why (refused).
EditResult AddFrameControl(TMDIChild& document, TGIFImage& image, int frameIndex, int delay, const QString& caption);
// The frame's control block, given one with delay 0 and unrecorded when it has none, as a frame is
// when it is shown.
gif::TGIFGraphicControlExtension& ControlBlock(TGIFSubImage& frame);

// A comment's lines joined by line feeds.
QString CommentText(gif::TGIFCommentExtension& comment);
// Appends a comment to frame 0; its extension index, -1 without a frame.
int AddComment(TMDIChild& document, TGIFImage& image, const QString& text);
// The comment extension at extension among the frame's extensions; false when there is none or
// (changing) it already says text.
bool ChangeComment(TMDIChild& document, TGIFImage& image, int frameIndex, int extension, const QString& text);
bool RemoveComment(TMDIChild& document, TGIFImage& image, int frameIndex, int extension);

class TFrameEditing {
public:
  explicit TFrameEditing(TDocuments& documents);
  virtual ~TFrameEditing();
  TFrameEditing(const TFrameEditing&) = delete;
  TFrameEditing& operator=(const TFrameEditing&) = delete;

  TDocuments& Documents() { return documents_; }
  TMDIChild* Active() const { return documents_.Active(); }
  // A document is active and no animation plays.
  bool CanEdit() const;
  void SetPlaying(bool playing) { playing_ = playing; }
  bool Playing() const { return playing_; }

  // The selected frame and range, as the frame strip holds them.
  int SelectedFrame() const;
  int FrameCount() const;
  bool RangeSelected() const;
  // The selected frame, or each of the range, first to last.
  std::vector<int> SelectedFrames() const;
  // Where added frames go: right after the selected frame (after the last one: appended).
  int InsertPosition() const;
  // The frame shown: gives it a graphic control block when it has none, keeps the selection and
  // the document's current frame; false when there is no such frame.
  bool PrepareShowFrame(int index);

  // Runs what is waiting, then says whether a command may go on.
  bool Begin();
  // The strip painted again and frame show shown, once a command changed the animation.
  void Finish(int show);
  // True (and says why in the status bar) while an animation plays.
  bool RefusedWhilePlaying() const;
  // What a change of the model came to: false unless it was applied, a refusal reported.
  bool Applied(const EditResult& result) {
    if (result.Outcome == EditOutcome::Refused) ReportError(result.Message);
    return result.Outcome == EditOutcome::Applied;
  }
  // Records an undo entry by one of the recording functions of undo_records.h; false, with the
  // reason reported, when the entry cannot be made: the change must then not be made.
  template <typename... Args>
  bool Record(void (*record)(TMDIChild&, Args...), TMDIChild& document, std::type_identity_t<Args>... args) {
    try {
      record(document, args...);
      return true;
    } catch (const std::exception& e) {
      ReportError(QString::fromStdString(e.what()));
      return false;
    }
  }

  // Frame and animation properties. what: bit 0 delay, bit 1 disposal.
  void ApplyFrameProperties(int index, int what, int delay, int disposal);
  void ApplyDelayToSelection(int delay);
  void ApplyDisposalToSelection(int disposal);
  void ApplyLoopChange(bool infinite, int count);
  // The loop setting shown in the panel: 0 endless, 1 play once, N times; -1 takes the image's.
  void SetLoopControls(int count);
  int LoopCount() const { return loopCount_; }
  void Undo();

  // Values typed into the panel, applied when the wait ends or before anything else runs.
  void TypeDelay(int delay);
  void TypeLoop(bool infinite, int count);
  bool InputPending() const { return pending_.Document != nullptr; }
  void ApplyPendingInput();
  // Ends playback (the player installs it): a switch to another document, or its close, stops
  // the animation that plays so that the arriving document can be edited.
  std::function<void()> StopPlayback;
  // Starts (true) or stops (false) the panel's wait; the window installs its timer here.
  std::function<void(bool)> PendingTimer;

protected:
  // An error a change could not go on from, for the user.
  virtual void ReportError(const QString& text) { (void)text; }

private:
  struct PendingInput {
    TMDIChild* Document = nullptr;
    bool Delay = false;
    int DelayValue = 0;
    std::vector<int> Frames;
    bool Loop = false;
    bool Infinite = false;
    int LoopValue = 1;
  };
  // Sets what (as ApplyFrameProperties takes it) on every selected frame, under one undo group.
  void ApplyToSelection(int what, int delay, int disposal);
  // Values typed into the active document's fields wait (value fills them in) until the typing
  // pauses or something applies them.
  void PendFor(const std::function<void(PendingInput&)>& value);

  TDocuments& documents_;
  bool playing_ = false;
  int loopCount_ = 1;
  PendingInput pending_;
  bool applying_ = false;
};

}  // namespace movinta::editor
