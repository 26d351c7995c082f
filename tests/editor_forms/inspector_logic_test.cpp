/*
 * Checks the inspector's helpers and its edits on a document. Text typed into a row is checked and
 * normalised, and each row has an undo caption. The palette grid and drop-down are laid out from
 * counts and sizes, and the inspector's placement goes through the settings store. The edit tests
 * use a fixture that supplies doc_, whose History counts undo entries and whose Undo takes the
 * last one back, and SharedImage(), through which frames are looked up again after undoing. An
 * edit that changes something is expected to add one entry, one that changes nothing adds none,
 * and undo must restore the frame's bytes or colours.
 */
#include "editor/forms/inspector_logic.h"
#include "editor/forms/palette_logic.h"
#include "forms_fixture.h"
#include "gif/stream.h"

#include <QTemporaryDir>

namespace movinta::editor::forms {
namespace {

using testing::MakeAnimation;
using testing::SetPixels;
using testing::ShownColors;

// CheckInspectorValue gets the frame's width 10 and height 20, so the offset rows accept up to
// 65535 less that side: 65525 for Left, 65515 for Top. Booleans and disposal names match
// regardless of case and are stored in one canonical spelling. Spaces inside a number are dropped
// (" 1 2 " becomes 12). A minus sign makes the text not a number, while a value too large for any
// integer still gets the range message.
TEST(InspectorValues, AreCheckedAndNormalisedByRow) {
  struct Case {
    int row;
    const char* text;
    bool ok;
    const char* value;    // stored text when ok
    const char* message;  // start of the message when refused
  } cases[] = {
      {rowInterlaced, "true", true, "Yes", ""},
      {rowTransparent, "FALSE", true, "No", ""},
      {rowLocalPalette, "yes", true, "Yes", ""},
      {rowInterlaced, "maybe", false, "", "Accepted values for this field are: Yes, No or True or False."},
      {rowDisposal, "background", true, "Background", ""},
      {rowDisposal, "don't remove", true, "Don't Remove", ""},
      {rowDisposal, "Restore", false, "", "Accepted values for this field are: None, Don't Remove, Background, Previous"},
      {rowDelay, " 1 2 ", true, "12", ""},
      {rowDelay, "65535", true, "65535", ""},
      {rowDelay, "65536", false, "", "Accepted values for this field are: 0 to 65535."},
      {rowDelay, "99999999999999999999", false, "", "Accepted values for this field are: 0 to 65535."},
      {rowDelay, "-3", false, "", "This field requires a number value."},
      {rowLeft, "abc", false, "", "This field requires a number value."},
      {rowLeft, "65525", true, "65525", ""},   // frame 10 wide
      {rowLeft, "65526", false, "", "Accepted values for this field are: 0 to 65525."},
      {rowTop, "65516", false, "", "Accepted values for this field are: 0 to 65515."},  // 20 high
  };
  for (const Case& c : cases) {
    const ValueCheck v = CheckInspectorValue(c.row, QString::fromUtf8(c.text), 10, 20);
    EXPECT_EQ(v.Ok, c.ok) << c.text;
    // Only one side of the result is compared: the stored text when the value is accepted, the
    // message when it is refused.
    if (c.ok)
      EXPECT_EQ(v.Value, QString::fromUtf8(c.value)) << c.text;
    else
      EXPECT_EQ(v.Message, QString::fromUtf8(c.message)) << c.text;
  }
}

// Boolean rows take their caption from the new value, while the offset, delay and disposal rows
// have one caption whatever the value.
TEST(InspectorValues, UndoCaptionsAndKinds) {
  struct Case {
    int row;
    const char* value;
    const char* caption;
  };
  const Case cases[] = {
      {rowLeft, "3", "Change X-Offset"},
      {rowTop, "3", "Change Y-Offset"},
      {rowInterlaced, "Yes", "Interlaced"},
      {rowInterlaced, "No", "Non-Interlaced"},
      {rowTransparent, "Yes", "Make Transparent"},
      {rowTransparent, "No", "Remove Transparency"},
      {rowLocalPalette, "Yes", "Add Local Palette"},
      {rowLocalPalette, "No", "Remove Local Palette"},
      {rowDelay, "5", "Change Delay"},
      {rowDisposal, "None", "Change Disposal"},
  };
  for (const Case& c : cases) {
    const QString v = QString::fromUtf8(c.value);
    EXPECT_EQ(InspectorUndoCaption(c.row, v), QString::fromUtf8(c.caption));
  }
}

TEST(InspectorLayout, PaletteGridAndDropDownAndRows) {
  struct Case {
    int count, rows, columns;
  } cases[] = {{10, 3, 4}, {256, 16, 16}, {2, 1, 2}, {0, 1, 1}, {1, 1, 1}, {17, 4, 5}};
  // The cases fit columns being the square root of the count rounded up, and rows the count
  // divided by the columns rounded up: 10 gives 4 columns and 3 rows, 17 gives 5 and 4, and an
  // empty table still lays out one cell.
  for (const Case& c : cases) {
    const PaletteGridLayout l = LayoutPaletteGrid(c.count, 160, 120);
    EXPECT_EQ(l.Rows, c.rows) << c.count;
    EXPECT_EQ(l.Columns, c.columns) << c.count;
    // Cells share the 160 by 120 area by integer division, e.g. 160 / 4 = 40 wide for ten colours.
    EXPECT_EQ(l.ColumnWidth, 160 / c.columns);
    EXPECT_EQ(l.RowHeight, 120 / c.rows);
  }
  const PaletteGridLayout ten = LayoutPaletteGrid(10, 160, 120);
  // The index is row times columns plus column: column 1 of row 2 is 2 × 4 + 1 = 9, while column 2
  // of row 2 would be 10, past the ten entries, so -1.
  EXPECT_EQ(PaletteCellIndex(ten, 1, 2, 10), 9);
  EXPECT_EQ(PaletteCellIndex(ten, 2, 2, 10), -1);  // beyond the table

  // Two items of 18 pixels: 38 high; it opens below unless that runs past the grid.
  EXPECT_EQ(PlaceDropDown(100, 50, 90, 18, 2, 300), QRect(101, 42, 91, 38));
  // In these three cases the list sits one pixel right of the cell and one wider. At 50 and 298 it
  // starts 8 above the given top, and at 299 it moves above instead: 299 − 38 − 18 − 8 = 235.
  EXPECT_EQ(PlaceDropDown(100, 298, 90, 18, 2, 300), QRect(101, 298, 91, 38).translated(0, -8));
  EXPECT_EQ(PlaceDropDown(100, 299, 90, 18, 2, 300), QRect(101, 299 - 38 - 18 - 8, 91, 38));

  // Rows 0, 5 and 9 cannot be selected and pass to the next row, while row 3 selects itself.
  EXPECT_EQ(SelectableRow(0), 1);
  EXPECT_EQ(SelectableRow(5), 6);
  EXPECT_EQ(SelectableRow(9), 10);
  EXPECT_EQ(SelectableRow(3), 3);
  // Disposal offers its four named choices, while delay is typed and has no list.
  EXPECT_EQ(DropDownItems(rowDisposal).size(), 4);
  EXPECT_TRUE(DropDownItems(rowDelay).isEmpty());
  // The colour's lowest byte is red, so 0x030201 reads as R 1, G 2, B 3.
  EXPECT_EQ(ColorLabelText(16, 0x030201), QStringLiteral("16 Colors - R: 1, G: 2, B: 3"));
}

// With nothing stored, the inspector is 220 wide and 430 high, at the main window's right edge
// less 220 plus 10 (x 690) and 50 below its top (y 90). Once saved, the stored rectangle comes
// back unchanged, and the hidden state is written as Visible 0 under FormPos\Inspector.
TEST(InspectorPlacement, DefaultsBesideTheMainWindowAndRoundTrips) {
  QTemporaryDir dir;
  SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
  EXPECT_EQ(LoadInspectorPlacement(store, QRect(100, 40, 800, 600)), QRect(100 + 800 - 220 + 10, 90, 220, 430));
  SaveInspectorPlacement(store, QRect(5, 6, 200, 400), false);
  EXPECT_EQ(LoadInspectorPlacement(store, QRect(100, 40, 800, 600)), QRect(5, 6, 200, 400));
  EXPECT_EQ(store.readInt(QStringLiteral("FormPos\\Inspector"), QStringLiteral("Visible"), 1), 0);
}

class InspectorEditTest : public testing::DocumentFixture {};

// MakeAnimation(2, 4, 3) gives two frames. Frame 1 starts at offset 0, 0, not interlaced, not
// transparent, with a delay of 20, and the six undos at the end must bring all of that back.
TEST_F(InspectorEditTest, EditsRecordOneUndoEachAndSameValuesNone) {
  gif::TGIFImage& image = Use(MakeAnimation(2, 4, 3));
  struct Step {
    int row;
    const char* value;
  } steps[] = {{rowLeft, "7"}, {rowTop, "2"}, {rowInterlaced, "Yes"}, {rowTransparent, "Yes"},
               {rowDelay, "55"}, {rowDisposal, "Previous"}};
  for (const Step& s : steps) {
    const int before = doc_->History.Count();
    EXPECT_EQ(ApplyInspectorValue(*doc_, image, 1, s.row, QString::fromUtf8(s.value)).Outcome, EditOutcome::Applied);
    EXPECT_EQ(doc_->History.Count(), before + 1);
    // InspectorValueText shows the stored value in the spelling the edit was given, so the row
    // reads back what was typed.
    EXPECT_EQ(InspectorValueText(*image.Images().GetFrame(1), s.row), QString::fromUtf8(s.value));
    // The same value again changes nothing and records nothing.
    EXPECT_EQ(ApplyInspectorValue(*doc_, image, 1, s.row, QString::fromUtf8(s.value)).Outcome, EditOutcome::Unchanged);
    EXPECT_EQ(doc_->History.Count(), before + 1);
  }
  // The height row is not edited through this path: even a new value leaves the frame and the
  // history as they are.
  EXPECT_EQ(ApplyInspectorValue(*doc_, image, 1, rowHeight, QStringLiteral("9")).Outcome, EditOutcome::Unchanged);
  for (int i = 0; i < 6; ++i) doc_->Undo();
  // After undoing, the frame is looked up again through SharedImage() rather than through the
  // reference taken before.
  gif::TGIFSubImage& f = *SharedImage()->Images().GetFrame(1);
  EXPECT_EQ(f.GetLeft(), 0);
  EXPECT_EQ(f.GetTop(), 0);
  EXPECT_FALSE(f.GetInterlaced());
  EXPECT_FALSE(f.Transparent());
  EXPECT_EQ(f.GraphicControlExtension()->GetDelay(), 20);
}

// A frame without a control block (as many files have) gets one only from the rows that live in it,
// inside the edit's own undo entry: an edit of another row adds none, and every undo brings back
// the frame's bytes.
TEST_F(InspectorEditTest, AFrameWithoutAControlBlockGetsOneOnlyFromItsRowsAndUndoTakesItBack) {
  Use(MakeAnimation(2, 4, 3));
  // Removing the block leaves frame 1 with none, the state every undo below must return to.
  delete SharedImage()->Images().GetFrame(1)->GraphicControlExtension();
  // Serialises frame 1 alone and copies its bytes out, so states before and after an edit compare
  // by value.
  auto frameBytes = [] {
    gif::ByteWriter out;
    SharedImage()->Images().GetFrame(1)->SaveToStream(out);
    return std::vector<std::uint8_t>(out.Bytes().begin(), out.Bytes().end());
  };
  const std::vector<std::uint8_t> before = frameBytes();
  struct Case {
    int row;
    const char* value;
    bool addsBlock;
  } cases[] = {{rowLeft, "3", false},          {rowTop, "2", false},       {rowInterlaced, "Yes", false},
               {rowLocalPalette, "Yes", false}, {rowTransparent, "Yes", true}, {rowDelay, "5", true},
               {rowDisposal, "Background", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const int count = doc_->History.Count();
    ASSERT_EQ(ApplyInspectorValue(*doc_, *SharedImage(), 1, c.row, QString::fromUtf8(c.value)).Outcome,
              EditOutcome::Applied);
    EXPECT_EQ(doc_->History.Count(), count + 1);
    gif::TGIFSubImage& edited = *SharedImage()->Images().GetFrame(1);
    // Only transparency, delay and disposal need the block; offsets, interlacing and the local
    // table are held elsewhere in the frame.
    EXPECT_EQ(edited.GraphicControlExtension() != nullptr, c.addsBlock);
    // The row shows a disposal only beside a delay; the block holds it all the same.
    if (c.row == rowDisposal)
      EXPECT_EQ(edited.GraphicControlExtension()->GetDisposal(), gif::dmBackground);
    else
      EXPECT_EQ(InspectorValueText(edited, c.row), QString::fromUtf8(c.value));
    // One undo must take away both the value and any block it brought, leaving the frame's bytes
    // exactly as before.
    doc_->Undo();
    EXPECT_EQ(SharedImage()->Images().GetFrame(1)->GraphicControlExtension(), nullptr);
    EXPECT_EQ(frameBytes(), before);
  }
  // The values a missing block already stands for change nothing and add nothing.
  for (const Case& c : {Case{rowTransparent, "No", false}, Case{rowDelay, "0", false}, Case{rowDisposal, "None", false}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(ApplyInspectorValue(*doc_, *SharedImage(), 1, c.row, QString::fromUtf8(c.value)).Outcome,
              EditOutcome::Unchanged);
    EXPECT_EQ(frameBytes(), before);
  }
}

// One 2 by 2 frame whose four pixels use indices 0 to 3. Turning the local table on copies the
// colours, so nothing on screen changes, and asks for a reload. Turning it off maps each pixel to
// where its colour sits in the global table and is recorded as a whole-animation entry. A colour
// the global table lacks makes the change refused.
TEST_F(InspectorEditTest, LocalPaletteOnKeepsColoursAndOffRemapsOrRefuses) {
  gif::TGIFImage& image = Use(MakeAnimation(1, 2, 2));
  gif::TGIFSubImage& frame = *image.Images().GetFrame(0);
  SetPixels(frame, {0, 1, 2, 3});
  const auto shown = ShownColors(image, 0);

  const InspectorEdit on = ApplyInspectorValue(*doc_, image, 0, rowLocalPalette, QStringLiteral("Yes"));
  EXPECT_EQ(on.Outcome, EditOutcome::Applied);
  EXPECT_TRUE(on.ReloadNeeded);
  // The local table ends with four entries and the frame looks the same.
  EXPECT_EQ(frame.ColorMap().GetCount(), 4);
  EXPECT_EQ(ShownColors(image, 0), shown);

  // Reordered local table: turning it off moves the pixels to the global positions.
  frame.ColorMap().Clear();
  for (gif::TColor c : {0x00FF00u, 0x0000FFu, 0xFFFFFFu, 0x000000u}) frame.ColorMap().Add(c);
  const auto reordered = ShownColors(image, 0);
  EXPECT_EQ(ApplyInspectorValue(*doc_, image, 0, rowLocalPalette, QStringLiteral("No")).Outcome, EditOutcome::Applied);
  EXPECT_EQ(frame.ColorMap().GetCount(), 0);
  EXPECT_EQ(ShownColors(image, 0), reordered);
  // Remapping every pixel is recorded as a snapshot of the whole animation rather than as a
  // single-row entry.
  EXPECT_EQ(doc_->History.Last()->ClassNameText(), QStringLiteral("TActiveAnimation"));
  doc_->Undo();
  // Undo brings back the local table's four entries and the reordered look.
  EXPECT_EQ(ShownColors(*SharedImage(), 0), reordered);
  EXPECT_EQ(SharedImage()->Images().GetFrame(0)->ColorMap().GetCount(), 4);

  // A colour the global table lacks: refused, nothing recorded.
  gif::TGIFSubImage& again = *SharedImage()->Images().GetFrame(0);
  // Entry 0 now holds a colour that, as the check below expects, has no place in the global table
  // to map to.
  again.ColorMap().SetColor(0, 0x123456);
  const int count = doc_->History.Count();
  const InspectorEdit off = ApplyInspectorValue(*doc_, *SharedImage(), 0, rowLocalPalette, QStringLiteral("No"));
  EXPECT_EQ(off.Outcome, EditOutcome::Refused);
  EXPECT_FALSE(off.Message.isEmpty());
  EXPECT_EQ(doc_->History.Count(), count);
  EXPECT_EQ(again.ColorMap().GetCount(), 4);
}

// Pixels {0, 1, 3, 3} leave entry 2 unused and need entry 3, which has no twin, while entry 0 gets
// a black twin at 4. So deleting 3 is refused and two deletions go through: 5 entries less 2
// leaves 3, with entry 0's pixels moved to the twin so the look is unchanged.
TEST_F(InspectorEditTest, LocalColoursAddChangeAndDeleteWithoutChangingPixels) {
  gif::TGIFImage& image = Use(MakeAnimation(1, 2, 2));
  gif::TGIFSubImage& frame = *image.Images().GetFrame(0);
  SetPixels(frame, {0, 1, 3, 3});
  EXPECT_EQ(DeleteLocalColor(*doc_, image, 0, 0).Outcome, EditOutcome::Unchanged);  // no local table yet
  ASSERT_EQ(AddLocalPalette(*doc_, image, 0).Outcome, EditOutcome::Applied);
  EXPECT_EQ(AddLocalColor(*doc_, image, 0, 0x000000).Outcome, EditOutcome::Applied);  // a twin of entry 0 at 4
  EXPECT_EQ(ChangeLocalColor(*doc_, image, 0, 1, 0x808080).Outcome, EditOutcome::Applied);
  const auto shown = ShownColors(image, 0);

  const InspectorEdit required = DeleteLocalColor(*doc_, image, 0, 3);
  EXPECT_EQ(required.Outcome, EditOutcome::Refused);
  EXPECT_EQ(required.Message, QStringLiteral("This color is required by the image and cannot be removed."));

  EXPECT_EQ(DeleteLocalColor(*doc_, image, 0, 2).Outcome, EditOutcome::Applied);  // unused
  EXPECT_EQ(DeleteLocalColor(*doc_, image, 0, 0).Outcome, EditOutcome::Applied);  // black lives on at the end
  EXPECT_EQ(frame.ColorMap().GetCount(), 3);
  EXPECT_EQ(ShownColors(image, 0), shown);

  // Two undos take back both deletions: five entries again, with the black twin at index 4.
  doc_->Undo();
  doc_->Undo();
  EXPECT_EQ(SharedImage()->Images().GetFrame(0)->ColorMap().GetCount(), 5);
  EXPECT_EQ(SharedImage()->Images().GetFrame(0)->ColorMap().GetColor(4), 0x000000u);
  EXPECT_EQ(ShownColors(*SharedImage(), 0), shown);
  doc_->Undo();  // the colour change
  EXPECT_EQ(SharedImage()->Images().GetFrame(0)->ColorMap().GetColor(1), 0xFFFFFFu);

  gif::TGIFSubImage& now = *SharedImage()->Images().GetFrame(0);
  // A table marked optimized refuses deletion with a message naming that state.
  now.ColorMap().SetOptimized(true);
  EXPECT_TRUE(DeleteLocalColor(*doc_, *SharedImage(), 0, 2).Message.contains(QStringLiteral("already optimized")));
}

// The comment added straight to frame 1 is not in the history. So only the addition, change and
// removal made through doc_ are undone, and that one comment is left.
TEST_F(InspectorEditTest, CommentsAddChangeRemoveAndUndo) {
  gif::TGIFImage& image = Use(MakeAnimation(2));
  AddCommentExtension(*image.Images().GetFrame(1), QStringLiteral("old"));
  // AddComment puts its comment on frame 0 and returns the extension's index. Captions are
  // numbered by place in the list, so it is listed as Comment 1 whatever text it was given.
  const int ext = AddComment(*doc_, image, QStringLiteral("Comment 2"));
  ASSERT_GE(ext, 0);
  auto items = ListComments(image);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Caption, QStringLiteral("Comment 1"));
  EXPECT_EQ(items[0].Frame, 0);
  EXPECT_EQ(items[0].Extension, ext);
  EXPECT_EQ(items[1].Frame, 1);
  EXPECT_EQ(items[1].Text, QStringLiteral("old"));

  EXPECT_TRUE(ChangeComment(*doc_, image, 1, items[1].Extension, QStringLiteral("new\ntext")));
  // The same text again changes nothing and returns false, adding no entry for undo to take back.
  EXPECT_FALSE(ChangeComment(*doc_, image, 1, items[1].Extension, QStringLiteral("new\ntext")));
  EXPECT_TRUE(RemoveComment(*doc_, image, 1, items[1].Extension));
  EXPECT_EQ(ListComments(image).size(), 1u);
  doc_->Undo();
  items = ListComments(*SharedImage());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].Text, QStringLiteral("new\ntext"));
  doc_->Undo();  // the change
  EXPECT_EQ(ListComments(*SharedImage())[1].Text, QStringLiteral("old"));
  doc_->Undo();  // the addition
  EXPECT_EQ(ListComments(*SharedImage()).size(), 1u);
}

}  // namespace
}  // namespace movinta::editor::forms
