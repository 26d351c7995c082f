/*
 * Answers the editor's questions with Qt dialogs. Each method builds a prompt page or a palette
 * dialog over the modal owner, runs it through Run and turns the dialog's controls into a result.
 * A cancelled dialog gives nullopt or nullptr. Run defaults to exec and is held as a member, so
 * every question goes through that one callable.
 */
#include "editor/forms/edit_dialogs_qt.h"

#include "editor/forms/palette_editor.h"
#include "editor/forms/prompts.h"
#include "editor/model/ui_services.h"
#include "editor/model/working_image.h"
#include "platform/modal_windows/modal_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace movinta::editor::forms {

// Each question belongs to the window up when it is asked (a dialog, a tool window), else to parent.
QtEditDialogs::QtEditDialogs(QWidget* parent) : parent_(parent) {
  Run = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
}

QtEditDialogs::~QtEditDialogs() = default;

bool QtEditDialogs::AskPaletteDefaults() {
  TfrmPrompts dialog(platform::ModalOwner(parent_), pgPalettes);
  return Run(dialog);
}

std::optional<bool> QtEditDialogs::AskOversize() {
  TfrmPrompts dialog(platform::ModalOwner(parent_), pgFrameSize);
  if (!Run(dialog)) return std::nullopt;
  // True when the clip option was chosen.
  return dialog.optClip->isChecked();
}

std::optional<ResizeChoice> QtEditDialogs::AskResize(int width, int height) {
  (void)width;
  (void)height;  // the page reads the working image's size itself
  TfrmPrompts dialog(platform::ModalOwner(parent_), pgResize);
  if (!Run(dialog)) return std::nullopt;
  // The sizes are read from the spin boxes after OK.
  return ResizeChoice{dialog.udWidth->value(), dialog.udHeight->value()};
}

std::optional<LoopChoice> QtEditDialogs::AskAnimationInfo() {
  TfrmPrompts dialog(platform::ModalOwner(parent_), pgAnimationInfo);
  if (!Run(dialog)) return std::nullopt;
  // The loop count is the typed text as a number; toInt gives 0 for text that is not a number.
  return LoopChoice{dialog.optLoopInfinite->isChecked(), dialog.txtLoop->text().toInt()};
}

std::optional<GlobalChangeChoice> QtEditDialogs::AskGlobalChange(const GlobalChangeCaptions& captions) {
  TfrmPrompts dialog(platform::ModalOwner(parent_), pgGlobalChange);
  dialog.SetGlobalChangeCaptions(captions.RemoveTransparent, captions.RemoveInterlaced, captions.RemoveLocalPalette);
  // A page left with nothing changed counts the same as Cancel.
  if (!Run(dialog) || !dialog.AnyChange) return std::nullopt;
  GlobalChangeChoice c;
  c.DelayText = dialog.txtDelay->text();
  c.Disposal = dialog.cbDisposal->currentIndex();
  // Each box reports whether it was touched as well as its state, so the caller can tell a box
  // left alone from one that was cleared.
  c.TransparentTouched = dialog.Touched(dialog.chkTransparent);
  c.TransparentChecked = dialog.chkTransparent->isChecked();
  c.InterlacedTouched = dialog.Touched(dialog.chkInterlaced);
  c.InterlacedChecked = dialog.chkInterlaced->isChecked();
  c.LocalPaletteTouched = dialog.Touched(dialog.chkLocalPal);
  c.LocalPaletteChecked = dialog.chkLocalPal->isChecked();
  c.Transparent = PickedColor{dialog.PickedColor, dialog.PickedIndex};
  return c;
}

std::unique_ptr<TCmdColorMap> QtEditDialogs::EditGlobalPalette(const gif::TGIFColorMap& table) {
  (void)table;  // the dialog copies the working image's global table itself
  TfrmPalette dialog(parent_, PaletteMode::Global, SharedImage(), -1);
  // nullptr when the dialog is cancelled, when nothing changed, or when the dialog has no palette
  // copy.
  if (!Run(dialog) || !dialog.Changed || !dialog.PaletteCopy()) return nullptr;
  auto edited = std::make_unique<TCmdColorMap>();
  edited->Assign(*dialog.PaletteCopy());
  // The session is copied because the dialog goes out of scope when this returns.
  lastGlobal_ = std::make_unique<PaletteEditSession>(*dialog.Session());
  return edited;
}

std::optional<PickedColor> QtEditDialogs::PickColor(int frame, const PickedColor& start) {
  std::unique_ptr<TfrmPalette> dialog;
  {
    // Busy only while the dialog is built and moved to the starting index, not while it is shown.
    BusyScope busy;
    dialog = std::make_unique<TfrmPalette>(parent_, PaletteMode::Transparent, SharedImage(), frame);
    dialog->StartAt(start.Index);
  }
  if (!Run(*dialog)) return std::nullopt;
  // Gives the colour and its index in the table that was shown.
  return PickedColor{dialog->PickedColor, dialog->SelectedIndex};
}

}  // namespace movinta::editor::forms
