// The panel below the documents: the property tabs above the frame strip, both built here over the
// frame commands, which of the active animation's frames is selected and how many the strip shows,
// and the panel as the frame actions use it.
#pragma once

#include "editor/commands/frame_menus.h"
#include "editor/frame_strip.h"
#include "editor/property_panel.h"

#include <QPointer>

class QWidget;

namespace movinta::editor {

class TMDIChild;

class TFramePanel : public IFramePanel {
public:
  // Builds the panel over the commands, its cells frameSize wide; whoever places Widget() owns it.
  // The strip's drops and drags and the panel's Select button run the commands.
  TFramePanel(TFrameCommands& commands, int frameSize);
  ~TFramePanel() override;

  QWidget* Widget() const { return bottom_; }
  TFrameStrip* Strip() const { return strip_; }
  TPropertyPanel* Properties() const { return tabs_; }

  // The frame shown; -1 once the last document has closed.
  int Selected() const { return selected_; }
  void SetSelected(int index) { selected_ = index; }
  // The frames with a cell in the strip (empty frames lie behind the others and get none).
  int Columns() const { return columns_; }
  void FrameCountChanged(int count);
  int SelectionFirst() const;
  int SelectionLast() const;
  void SetSelection(int first, int last);
  void RepaintCells();
  // The document's animation arrived in the working image: the strip shows its frames with the
  // document's current frame selected. True when it has frames to show.
  bool Loaded(const TMDIChild* document);
  // No document: the tabs are off and empty, and the strip has no cells.
  void Reset();

  // IFramePanel
  void SelectAllFrames() override;
  int FrameSize() const override;
  void SetFrameSize(int size) override;
  bool PlayForever() const override;
  int LoopTimes() const override;
  void ShowLoopSetting() override;

private:
  QPointer<QWidget> bottom_;
  QPointer<TPropertyPanel> tabs_;
  QPointer<TFrameStrip> strip_;
  int selected_ = 0;
  int columns_ = 0;
};

}  // namespace movinta::editor
