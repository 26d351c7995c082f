/*
 * Drives the editor's palette dialog, its prompt pages and the frame inspector against small
 * animations handed to the document fixture through Use, sometimes by clicking widgets and
 * sometimes by calling a handler directly. Each test checks both what the widgets show and what
 * reached the model: colour tables, frame fields, history captions or the settings store.
 * Questions go to messages_, whose scripted Answers reply in place of a user. FakeHost stands in
 * for the window that owns the inspector, counting the calls made to it and passing ShowFrame back
 * into the inspector.
 */
#include "controls/xpress.h"
#include "editor/forms/frame_inspector.h"
#include "editor/forms/palette_editor.h"
#include "editor/forms/prompts.h"
#include "editor/model/working_image.h"
#include "forms_fixture.h"

#include "editor/model/settings.h"

#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QAbstractItemModel>
#include <QTreeView>

namespace movinta::editor::forms {
namespace {

using testing::MakeAnimation;
using testing::SetPixels;

// An empty subclass, so these tests run as their own suite over the document fixture.
class DialogTest : public testing::DocumentFixture {};

// Colours are read with red in the low byte: the blue entry 0x0000FF shows 255 in udRed once it is
// selected.
TEST_F(DialogTest, GlobalPaletteSwatchesTypedValuesAddAndDelete) {
  auto image = MakeAnimation(1, 2, 1);
  // The global table is cleared first so that it holds exactly the two colours added next.
  image->GetGlobalColorMap().Clear();
  for (gif::TColor c : {0x000000u, 0x0000FFu}) image->GetGlobalColorMap().Add(c);
  gif::TGIFImage& working = Use(std::move(image));
  TfrmPalette dialog(nullptr, PaletteMode::Global, &working, 0);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Global Palette"));
  EXPECT_FALSE(dialog.btnColorDelete->isEnabled());  // two colours cannot lose one

  // Swatches are picked by position: x 2 falls on the first swatch and x 20 on the second.
  QTest::mouseClick(dialog.pbPalette, Qt::LeftButton, {}, QPoint(2, 5));
  EXPECT_EQ(dialog.SelectedIndex, 0);
  QTest::mouseClick(dialog.pbPalette, Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_EQ(dialog.SelectedIndex, 1);
  EXPECT_EQ(dialog.udRed->value(), 255);

  dialog.udGreen->Tag = 0;
  // 300 lies outside 0-255, so leaving the field reports the range and puts back the earlier
  // green, 0.
  dialog.udGreen->Edit()->setText(QStringLiteral("300"));
  dialog.RgbEditExit(dialog.udGreen);
  EXPECT_TRUE(messages_.Saw(QStringLiteral("'300' is not within the 0-255 range.")));
  EXPECT_EQ(dialog.udGreen->value(), 0);
  dialog.udGreen->Edit()->setText(QStringLiteral("128"));
  dialog.RgbEditExit(dialog.udGreen);
  // Green 128 is 0x80 in the middle byte, so 0x0000FF becomes 0x0080FF and the dialog marks itself
  // changed.
  EXPECT_EQ(dialog.PaletteCopy()->GetColor(1), 0x0080FFu);
  EXPECT_TRUE(dialog.Changed);

  // The added colour is appended and selected at index 2, and a third entry allows the delete
  // button.
  QTest::mouseClick(dialog.btnColorAdd, Qt::LeftButton);
  EXPECT_EQ(dialog.PaletteCopy()->GetCount(), 3);
  EXPECT_EQ(dialog.SelectedIndex, 2);
  ASSERT_TRUE(dialog.btnColorDelete->isEnabled());
  QTest::mouseClick(dialog.btnColorDelete, Qt::LeftButton);  // the unused white goes
  EXPECT_EQ(dialog.PaletteCopy()->GetCount(), 2);
  // Removing the last entry moves the selection back to the new last index, 1.
  EXPECT_EQ(dialog.SelectedIndex, 1);

  // Closing with the focus in a field leaves it without reaching the dialog being destroyed.
  dialog.show();
  dialog.activateWindow();
  dialog.udRed->setFocus();
  // processEvents lets the focus change take effect before the dialog is destroyed at the closing
  // brace.
  QApplication::processEvents();
}

TEST_F(DialogTest, TransparentPickTakesThePixelsOwnIndexAmongTwins) {
  auto image = MakeAnimation(2, 3, 1);
  // Frame 1 gets its own table in which indexes 0 and 2 hold the same black, so only the index
  // stored in the pixel tells them apart.
  gif::TGIFSubImage& frame = *image->Images().GetFrame(1);
  for (gif::TColor c : {0x000000u, 0xFFFFFFu, 0x000000u}) frame.ColorMap().Add(c);
  SetPixels(frame, {1, 0, 2});
  gif::TGIFImage& working = Use(std::move(image));

  TfrmPalette pick(nullptr, PaletteMode::Transparent, &working, 1);
  ASSERT_NE(pick.pbImage, nullptr);
  EXPECT_FALSE(pick.btnColorAdd->isVisible() && pick.btnColorAdd->isEnabled());
  QTest::mouseClick(pick.pbImage, Qt::LeftButton, {}, QPoint(1, 0));
  EXPECT_EQ(pick.SelectedIndex, 0);  // a colour lookup would find the twin at 2
  QTest::mouseClick(pick.pbImage, Qt::LeftButton, {}, QPoint(2, 0));
  EXPECT_EQ(pick.SelectedIndex, 2);
  pick.pbImageMouseDown(5, 0);  // outside the frame
  EXPECT_EQ(pick.SelectedIndex, 2);

  TfrmPalette global(nullptr, PaletteMode::Transparent, &working, 0);  // no own table
  EXPECT_EQ(global.PaletteCopy()->GetCount(), 4);

  // ColorValue mode keeps no palette copy. 0x102030 has blue 0x10, green 0x20 and red 0x30;
  // changing blue to 0x40 gives 0x402030.
  TfrmPalette value(nullptr, PaletteMode::ColorValue, &working, 0);
  EXPECT_EQ(value.PaletteCopy(), nullptr);
  value.SetSelectedColor(0x102030);
  value.udBlue->setValue(0x40);
  value.accept();
  EXPECT_EQ(value.Color(), 0x402030u);
}

// The frames are 200 x 100, so with constrain on a height of 50 is 50 percent, and the width
// follows to 100.
TEST_F(DialogTest, PromptPagesResizeLoopHtmlAndSettings) {
  auto image = MakeAnimation(2, 200, 100);
  gif::TGIFImage& working = Use(std::move(image));
  SettingsStore store(settings_.Path() + QStringLiteral("/prompts.ini"));

  TfrmPrompts resize(nullptr, pgResize, &working, &store);
  resize.chkConstrain->setChecked(true);
  resize.udHeight->setValue(50);
  EXPECT_EQ(resize.txtHPercent->value(), 50);
  EXPECT_EQ(resize.txtWPercent->value(), 50);
  EXPECT_EQ(resize.udWidth->value(), 100);
  EXPECT_EQ(resize.tabPrompts->tabText(0), QStringLiteral("Resize"));

  // Held in a unique_ptr so that the page can be destroyed while the focus sits in txtLoop.
  auto loop = std::make_unique<TfrmPrompts>(nullptr, pgAnimationInfo, &working, &store);
  EXPECT_EQ(loop->txtCurrLoop->text(), QStringLiteral("1"));
  EXPECT_TRUE(loop->optLoopPlay->isChecked());
  EXPECT_TRUE(loop->txtLoop->isEnabled());
  loop->show();
  loop->activateWindow();
  loop->txtLoop->setFocus();
  QApplication::processEvents();
  loop.reset();
  // After AddLoopExtension with zeros, a new page reads the current loop count as 0 and disables
  // the loop field.
  AddLoopExtension(working, 0, 0);
  TfrmPrompts endless(nullptr, pgAnimationInfo, &working, &store);
  EXPECT_EQ(endless.txtCurrLoop->text(), QStringLiteral("0"));
  EXPECT_FALSE(endless.txtLoop->isEnabled());

  // The tag takes its height and width from the image and escapes the hint's ampersand as &amp;.
  TfrmPrompts html(nullptr, pgHtmlTag, &working, &store);
  html.txtFileName->setText(QStringLiteral("a.gif"));
  html.txtHint->setText(QStringLiteral("A & B"));
  html.udBorder->setValue(0);
  EXPECT_EQ(html.txtHTML->toPlainText(),
            QStringLiteral("<img src=\"a.gif\" height=\"100\" width=\"200\" alt=\"A &amp; B\" border=\"0\">"));

  // 100 matches no entry in the colour-count list, so the page opens on 256.
  store.writeInt(QStringLiteral("Settings"), QStringLiteral("MaxColorCount"), 100);
  {
    // Scoped so that accept writes the count and the dither method before the store is read back:
    // the third entry gives 64, and Floyd gives method 1.
    TfrmPrompts palettes(nullptr, pgPalettes, &working, &store);
    EXPECT_EQ(palettes.cbMaxColors->currentText(), QStringLiteral("256"));
    palettes.optFloyd->setChecked(true);
    palettes.cbMaxColors->setCurrentIndex(2);
    palettes.accept();
  }
  EXPECT_EQ(store.readInt(QStringLiteral("Settings"), QStringLiteral("MaxColorCount"), 0), 64);
  EXPECT_EQ(store.readInt(QStringLiteral("Settings"), QStringLiteral("DitherMethod"), 0), 1);

  // With nothing stored for the frame-size page, the clip option starts checked.
  TfrmPrompts size(nullptr, pgFrameSize, &working, &store);
  EXPECT_TRUE(size.optClip->isChecked());
}

// Checking Transparent first asks whether to switch disposal to Background; the Yes sets it, and
// then a palette run picks the colour.
TEST_F(DialogTest, GlobalChangeAsksForBackgroundAndPicksAColour) {
  gif::TGIFImage& working = Use(MakeAnimation(2));
  TfrmPrompts global(nullptr, pgGlobalChange, &working);
  int runs = 0;
  global.RunPalette = [&](TfrmPalette& palette) {
    ++runs;
    // x 20 falls on the second swatch, index 1, which holds white here.
    palette.pbPaletteMouseDown(20, 5);
    return true;
  };
  messages_.Answers = {mrYes};
  global.chkTransparent->click();
  EXPECT_EQ(global.cbDisposal->currentText(), QStringLiteral("Background"));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(global.PickedIndex, 1);
  EXPECT_EQ(global.PickedColor, 0xFFFFFFu);
  EXPECT_TRUE(global.Touched(global.chkTransparent));

  // Cancel leaves the box unchecked and never opens the palette, so the run count stays at 1.
  messages_.Answers = {mrCancel};
  global.btnResetClick();
  global.chkTransparent->click();
  EXPECT_FALSE(global.chkTransparent->isChecked());
  EXPECT_EQ(runs, 1);

  global.btnResetClick();
  // 70000 is above the delay range, so accept puts the default delay back in the field and still
  // counts a change.
  global.txtDelay->setText(QStringLiteral("70000"));
  global.accept();
  EXPECT_EQ(global.txtDelay->text(), QString::number(Settings().DefaultDelay));
  EXPECT_TRUE(global.AnyChange);
}

// Counts the inspector's calls to its host; ShowFrame also refreshes the inspector itself when one
// is attached.
class FakeHost : public IInspectorHost {
public:
  explicit FakeHost(TDocuments& docs) : docs_(docs) {}
  TMDIChild* ActiveDocument() const override { return docs_.Active(); }
  void ShowFrame(int index) override {
    ++Shown;
    if (Inspector) Inspector->ShowFrameProperties(docs_.Active(), index);
  }
  void ReloadActiveDocument() override { ++Reloads; }
  void InspectorClosed() override { ++Closed; }
  TfrmFloat* Inspector = nullptr;
  int Shown = 0, Reloads = 0, Closed = 0;

private:
  TDocuments& docs_;
};

TEST_F(DialogTest, InspectorEditsRowsWithUndoAndRefusesBadValues) {
  Use(MakeAnimation(2, 4, 3));
  FakeHost host(docs_);
  TfrmFloat inspector(&host);
  host.Inspector = &inspector;
  inspector.ShowFrameProperties(doc_, 1);
  EXPECT_TRUE(inspector.windowTitle().startsWith(QStringLiteral("Frame Inspector - ")));
  EXPECT_EQ(inspector.ValueText(rowWidth), QStringLiteral("4"));
  EXPECT_EQ(inspector.ValueText(rowDelay), QStringLiteral("20"));
  EXPECT_EQ(inspector.cbFrames->count(), 2);

  // Yes/No rows show a drop list, so lbDrop becomes visible once the selection reaches Interlaced.
  inspector.gridSelectCell(rowDisplay);  // a header hands over to the row below
  EXPECT_EQ(inspector.SelectedRow, rowInterlaced);
  EXPECT_TRUE(inspector.lbDrop->isVisibleTo(&inspector));
  // "true" is accepted, shown as Yes and recorded with its own history caption.
  inspector.SetValueText(rowInterlaced, QStringLiteral("true"));
  inspector.CommitEdit();
  EXPECT_EQ(inspector.ValueText(rowInterlaced), QStringLiteral("Yes"));
  EXPECT_EQ(doc_->History.LastCaption(), QStringLiteral("Interlaced"));
  EXPECT_TRUE(SharedImage()->Images().GetFrame(1)->GetInterlaced());

  inspector.SetValueText(rowInterlaced, QStringLiteral("perhaps"));
  inspector.CommitEdit();
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Accepted values for this field are: Yes, No or True or False.")));
  EXPECT_EQ(inspector.ValueText(rowInterlaced), QStringLiteral("Yes"));

  // A value equal to the current one commits nothing, so the history count stays the same.
  const int count = doc_->History.Count();
  inspector.gridSelectCell(rowLeft);
  inspector.SetValueText(rowLeft, QStringLiteral("0"));  // unchanged
  inspector.CommitEdit();
  EXPECT_EQ(doc_->History.Count(), count);
  inspector.gridSelectCell(rowDelay);
  // 70000 is above 65535 and is refused, leaving the shown delay at 20; 35 is stored on frame 1.
  inspector.SetValueText(rowDelay, QStringLiteral("70000"));
  inspector.CommitEdit();
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Accepted values for this field are: 0 to 65535.")));
  EXPECT_EQ(inspector.ValueText(rowDelay), QStringLiteral("20"));
  inspector.SetValueText(rowDelay, QStringLiteral("35"));
  inspector.CommitEdit();
  EXPECT_EQ(GetFrameDelay(*SharedImage(), 1), 35);
  EXPECT_EQ(doc_->History.LastCaption(), QStringLiteral("Change Delay"));

  inspector.gridSelectCell(rowDisposal);
  // The drop-down item's index is written directly as the frame's disposal value, 3.
  inspector.ChooseDropDownItem(3);
  EXPECT_EQ(SharedImage()->Images().GetFrame(1)->GraphicControlExtension()->GetDisposal(), 3);

  // Closing hides the window and tells the host exactly once.
  inspector.close();
  EXPECT_FALSE(inspector.isVisible());
  EXPECT_EQ(host.Closed, 1);
}

TEST_F(DialogTest, InspectorPaletteAndCommentTabs) {
  Use(MakeAnimation(1, 2, 2));
  FakeHost host(docs_);
  TfrmFloat inspector(&host);
  host.Inspector = &inspector;
  inspector.ShowFrameProperties(doc_, 0);
  // Frame 0 starts without a local palette, so only adding is allowed.
  EXPECT_EQ(inspector.Palette(), nullptr);
  EXPECT_TRUE(inspector.btnColorAdd->isEnabled());
  EXPECT_FALSE(inspector.btnColorDelete->isEnabled());

  messages_.Answers = {mrYes};
  // The Yes creates a local table, records one history step and asks the host to reload the
  // document.
  inspector.btnColorAddClick();
  ASSERT_NE(inspector.Palette(), nullptr);
  EXPECT_EQ(host.Reloads, 1);
  EXPECT_EQ(doc_->History.LastCaption(), QStringLiteral("Add Local Palette"));

  // From here on, adding opens the palette through RunPalette, which picks 0x00FFFF, read as R
  // 255, G 255, B 0.
  inspector.RunPalette = [](TfrmPalette& palette) {
    palette.SetSelectedColor(0x00FFFF);
    return true;
  };
  inspector.btnColorAddClick();
  EXPECT_EQ(inspector.Palette()->GetCount(), 5);
  inspector.SelectColor(4);
  EXPECT_EQ(inspector.lblColor->text(), QStringLiteral("5 Colors - R: 255, G: 255, B: 0"));
  EXPECT_TRUE(inspector.btnColorDelete->isEnabled());
  inspector.btnColorDeleteClick();
  EXPECT_EQ(inspector.Palette()->GetCount(), 4);
  EXPECT_EQ(doc_->History.LastCaption(), QStringLiteral("Delete Color Palette Entry"));

  // A new comment starts with the text "Comment 1"; an edit is stored only when the field is left.
  inspector.btnAddCommentsClick();
  ASSERT_EQ(inspector.lvComments->model()->rowCount(), 1);
  EXPECT_EQ(inspector.mmoComments->toPlainText(), QStringLiteral("Comment 1"));
  inspector.mmoComments->setPlainText(QStringLiteral("About this"));
  inspector.mmoCommentsExit();
  EXPECT_EQ(doc_->History.LastCaption(), QStringLiteral("Change GIF Comment"));
  inspector.lvCommentsSelect(0);
  inspector.btnRemoveCommentsClick();
  EXPECT_EQ(inspector.lvComments->model()->rowCount(), 0);
  // Undo brings back the removed comment; showing the frame again reloads the list from the model.
  doc_->Undo();
  inspector.ShowFrameProperties(doc_, 0);
  ASSERT_EQ(inspector.lvComments->model()->rowCount(), 1);
  inspector.lvCommentsSelect(0);
  EXPECT_EQ(inspector.mmoComments->toPlainText(), QStringLiteral("About this"));

  // Reset clears the inspector back to its empty title and disables the tabs.
  inspector.ResetInspector();
  EXPECT_FALSE(inspector.tabImgInfo->isEnabled());
  EXPECT_EQ(inspector.windowTitle(), QStringLiteral("Frame Inspector"));

  // The dialog is destroyed with the focus in the comments field of the third tab.
  inspector.show();
  inspector.activateWindow();
  inspector.tabImgInfo->setCurrentIndex(2);
  inspector.mmoComments->setFocus();
  QApplication::processEvents();
}

}  // namespace
}  // namespace movinta::editor::forms
