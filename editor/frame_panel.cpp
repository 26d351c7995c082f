/*
 * Builds the editor's bottom panel, which holds the property tabs and the frame strip, and routes
 * their drag, drop and make-transparent requests to TFrameCommands. The panel keeps its own column
 * count and first selected frame. Each accessor forwards to the strip or tabs when they exist and
 * otherwise falls back to these fields or fixed defaults. Reset empties the controls and the
 * selection. Loaded recounts the shown frames from the shared image and selects the document's
 * current frame when it is in range.
 */
#include "editor/frame_panel.h"

#include "editor/commands/frame_commands.h"
#include "editor/event_loop/guarded.h"
#include "editor/frame_strip.h"
#include "editor/model/document.h"
#include "editor/model/working_image.h"
#include "editor/property_panel.h"
#include "platform/modal_windows/modal_windows.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace movinta::editor {

TFramePanel::TFramePanel(TFrameCommands& commands, int frameSize) {
  bottom_ = new QWidget;
  bottom_->setObjectName(QStringLiteral("pnlFrameTab"));
  auto* layout = new QVBoxLayout(bottom_);
  layout->setContentsMargins(2, 2, 2, 2);
  tabs_ = new TPropertyPanel(commands, bottom_);
  strip_ = new TFrameStrip(commands, bottom_);
  strip_->SetFrameSize(frameSize);
  layout->addWidget(tabs_);
  layout->addWidget(strip_);
  // commands is captured by reference here and in the callbacks below, so it must outlive the
  // strip and the tabs.
  strip_->FramesDragged = [&commands](int target) { commands.DragFramesTo(target); };
  // A picture larger than the animation asks what to do: once the drop has ended, when the
  // question takes the keyboard.
  strip_->PictureDropped = [this, &commands](const gif::Bitmap& picture, int target) {
    // The picture and target are captured by value, so the deferred call still has them after the
    // drop event has ended.
    platform::AfterDrop(strip_, Guarded([&commands, picture, target] { commands.DropBitmapAt(picture, target); }));
  };
  tabs_->MakeTransparent = [&commands](const PickedColor& start) { return commands.MakeAnimationTransparent(start); };
}

TFramePanel::~TFramePanel() = default;

void TFramePanel::FrameCountChanged(int count) {
  // Empty frames lie behind the others and get no cell.
  columns_ = std::min(count, ShownFrameCount(*SharedImage()));
  if (strip_) strip_->SetColumnCount(columns_);
}

// Without a strip, first and last both report selected_, so the selection collapses to one frame.
int TFramePanel::SelectionFirst() const { return strip_ ? strip_->SelectionFirst() : selected_; }
int TFramePanel::SelectionLast() const { return strip_ ? strip_->SelectionLast() : selected_; }

void TFramePanel::SetSelection(int first, int last) {
  // Only the first frame of the range is kept in selected_.
  selected_ = first;
  if (strip_) strip_->SetSelection(first, last);
}

void TFramePanel::RepaintCells() {
  if (strip_) strip_->RepaintCells();
}

bool TFramePanel::Loaded(const TMDIChild* document) {
  selected_ = 0;
  columns_ = ShownFrameCount(*SharedImage());
  if (strip_) {
    strip_->Reset();
    strip_->SetColumnCount(columns_);
    // A current frame past the shown columns falls back to frame 0. For example, CurrentFrame 7
    // with 5 columns selects 0.
    const int current = document && document->CurrentFrame < columns_ ? document->CurrentFrame : 0;
    if (columns_ > 0) strip_->SetSelection(current, current);
    selected_ = columns_ > 0 ? current : 0;
  }
  // Reports whether any frame is shown at all.
  return columns_ > 0;
}

void TFramePanel::SelectAllFrames() {
  if (strip_) strip_->SelectAll();
}

int TFramePanel::FrameSize() const { return strip_ ? strip_->FrameSize() : 0; }

void TFramePanel::SetFrameSize(int size) {
  if (strip_) strip_->SetFrameSize(size);
}

// Without tabs, the loop setting reads as play forever, and LoopTimes gives 1.
bool TFramePanel::PlayForever() const { return !tabs_ || tabs_->optLoopInfinite->isChecked(); }

int TFramePanel::LoopTimes() const { return tabs_ ? tabs_->txtLoop->value() : 1; }

void TFramePanel::ShowLoopSetting() {
  if (tabs_) tabs_->SetLoopControls(-1);
}

void TFramePanel::Reset() {
  if (tabs_) {
    tabs_->SetControlsEnabled(false);
    // The blockers stop clear and setValue from emitting change signals, so no handler sees these
    // reset values. They are released at the end of the block.
    const QSignalBlocker frames(tabs_->cbFrames), loop(tabs_->txtLoop);
    tabs_->cbFrames->clear();
    tabs_->txtLoop->setValue(1);
  }
  columns_ = 0;
  // selected_ becomes -1 here, whereas Loaded sets it to 0 or the current frame.
  selected_ = -1;
  if (strip_) strip_->Reset();
}

}  // namespace movinta::editor
