/*
 * Checks the model's whole-animation operations on images built by MakeAnimation, whose frames
 * have delays 10, 20, 30 and so on. These operations cover loop counts, frame moves, preparing for
 * save, saving and loading, timing and colour helpers, palette merging, palette defaults and
 * fitting to a bitmap. Small helpers add a loop block with a raw stored repeat value and count
 * loop or graphic-control blocks, so the tests can show that duplicates are removed. Saving and
 * loading run inside a private TMPDIR with a message recorder, so failures appear as recorded
 * messages rather than dialogs.
 */
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/working_image.h"
#include "gif_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace movinta::editor {
namespace {

using gif::TGIFAppExtNSLoop;
using gif::TGIFGraphicControlExtension;
using testing::Delays;
using testing::MakeAnimation;

// Stores the raw repeat value, not the play count. The cast to 16 bits lets 65535 be stored as it
// is.
void PutLoop(gif::TGIFSubImage& frame, int stored) {
  auto* loop = new TGIFAppExtNSLoop(&frame);
  loop->SetLoops(static_cast<std::uint16_t>(stored));
  frame.Extensions().Add(loop);
}

// Counts loop blocks over every frame, so a test can prove that exactly one remains after an
// operation.
int LoopBlocks(gif::TGIFImage& image) {
  int n = 0;
  for (int f = 0; f < image.Images().GetCount(); ++f)
    for (int e = 0; e < image.Images().GetFrame(f)->Extensions().GetCount(); ++e)
      n += dynamic_cast<TGIFAppExtNSLoop*>(image.Images().GetFrame(f)->Extensions().GetExtension(e)) ? 1 : 0;
  return n;
}

// Counts graphic-control blocks on a single frame, so a test can see that an empty one or a
// duplicate was removed.
int GraphicControls(gif::TGIFSubImage& frame) {
  int n = 0;
  for (int e = 0; e < frame.Extensions().GetCount(); ++e)
    n += dynamic_cast<TGIFGraphicControlExtension*>(frame.Extensions().GetExtension(e)) ? 1 : 0;
  return n;
}

TEST(LoopCount, ReadsPlaysFromTheStoredRepeats) {
  struct Case {
    int stored;  // -1: no loop block
    int plays;
  };
  // Play counts read one above the stored repeats, so 4 reads as 5. A frame with no block reads 1,
  // and stored 0 and stored 65535 both read 0.
  for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{65535, 0}, Case{4, 5}, Case{1, 2}}) {
    auto image = MakeAnimation(2);
    if (c.stored >= 0) PutLoop(*image->Images().GetFrame(0), c.stored);
    EXPECT_EQ(GetLoopCount(*image), c.plays) << c.stored;
  }
}

TEST(LoopCount, SetLoopCountStoresRepeatsWithOrWithoutABlock) {
  for (bool hadBlock : {false, true}) {
    auto image = MakeAnimation(2);
    if (hadBlock) PutLoop(*image->Images().GetFrame(0), 9);
    // Both cases end with one block on frame 0 that stores plays minus one, so 5 is stored as 4.
    // Only the first call's result depends on whether a block was already there. Setting 1
    // afterwards returns false and leaves the count at 5.
    EXPECT_EQ(SetLoopCount(*image, 5), hadBlock);
    ASSERT_NE(FindLoopExtension(*image->Images().GetFrame(0)), nullptr);
    EXPECT_EQ(FindLoopExtension(*image->Images().GetFrame(0))->GetLoops(), 4);
    EXPECT_EQ(LoopBlocks(*image), 1);
    EXPECT_FALSE(SetLoopCount(*image, 1));
    EXPECT_EQ(GetLoopCount(*image), 5);
  }
  auto image = MakeAnimation(1);
  SetLoopCount(*image, 0);
  EXPECT_EQ(GetLoopCount(*image), 0);
}

TEST(MoveFrame, KeepsTheLoopBlockOnTheNewFirstFrame) {
  auto image = MakeAnimation(4);
  PutLoop(*image->Images().GetFrame(0), 7);
  // Moving frame 0 to the end turns delays 10,20,30,40 into 20,30,40,10. The loop block, stored 7,
  // still sits on whatever frame is now first, and there is still only one.
  MoveFrameTo(*image, 0, 3);
  EXPECT_EQ(Delays(*image), (std::vector<int>{20, 30, 40, 10}));
  ASSERT_NE(FindLoopExtension(*image->Images().GetFrame(0)), nullptr);
  EXPECT_EQ(FindLoopExtension(*image->Images().GetFrame(0))->GetLoops(), 7);
  EXPECT_EQ(LoopBlocks(*image), 1);
  MoveFrameTo(*image, 3, 0);
  EXPECT_EQ(Delays(*image), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(LoopBlocks(*image), 1);
}

TEST(PrepareForSave, DropsOnlyEmptyOrDuplicateControlsAndKeepsTheLoopCount) {
  testing::ScopedTmpDir tmp;
  auto image = MakeAnimation(4);
  auto& f0 = *image->Images().GetFrame(0);
  auto& f1 = *image->Images().GetFrame(1);
  auto& f2 = *image->Images().GetFrame(2);
  auto& f3 = *image->Images().GetFrame(3);
  // Each frame is set up for one rule. A control with delay 0 and nothing else is removed. A
  // transparent control is kept even at delay 0. The extra control with delay 99 is a duplicate,
  // so it goes and the original 30 stays. A disposal of 3 is kept.
  f0.GraphicControlExtension()->SetDelay(0);  // carries nothing: goes
  f1.GraphicControlExtension()->SetDelay(0);  // delay 0 but transparent: stays
  f1.GraphicControlExtension()->SetTransparent(true);
  f1.GraphicControlExtension()->SetTransparentColorIndex(1);
  f1.GraphicControlExtension()->SetDisposal(1);
  auto* extra = new TGIFGraphicControlExtension(&f2);  // a duplicate: goes
  extra->SetDelay(99);
  f2.Extensions().Add(extra);
  f3.GraphicControlExtension()->SetDisposal(3);
  // A loop block on frame 2 with stored 6 is moved to frame 0, which is why the count reads 7
  // afterwards.
  PutLoop(f2, 6);  // the user's count, on the wrong frame

  PrepareForSave(*image, false);
  EXPECT_EQ(GraphicControls(f0), 0);
  ASSERT_EQ(GraphicControls(f1), 1);
  EXPECT_TRUE(f1.Transparent());
  EXPECT_EQ(f1.GraphicControlExtension()->GetDisposal(), 1) << "a transparent full-screen frame keeps its disposal";
  ASSERT_EQ(GraphicControls(f2), 1);
  EXPECT_EQ(f2.GraphicControlExtension()->GetDelay(), 30);
  EXPECT_EQ(f3.GraphicControlExtension()->GetDisposal(), 3);
  EXPECT_EQ(LoopBlocks(*image), 1);
  EXPECT_EQ(GetLoopCount(*image), 7);

  const QString path = tmp.Path + QStringLiteral("/out.gif");
  // Writing the image and reading it back shows that the loop count, transparency and disposals
  // survive in the file itself, not only in memory.
  testing::WriteAnimation(*image, path);
  auto back = ReadGifAside(path).Image;
  ASSERT_TRUE(back);
  EXPECT_EQ(GetLoopCount(*back), 7);
  EXPECT_TRUE(back->Images().GetFrame(1)->Transparent());
  EXPECT_EQ(back->Images().GetFrame(1)->GraphicControlExtension()->GetTransparentColorIndex(), 1);
  EXPECT_EQ(back->Images().GetFrame(1)->GraphicControlExtension()->GetDisposal(), 1);
  EXPECT_EQ(back->Images().GetFrame(3)->GraphicControlExtension()->GetDisposal(), 3);
}

TEST(PrepareForSave, KeepsFrameZerosOwnLoopBlockAndFillsAnEmptyGlobalTable) {
  auto image = MakeAnimation(2);
  // Only frame 0's own block survives, so the count is its stored 2 plus one, giving 3. Frame 1's
  // block is discarded.
  PutLoop(*image->Images().GetFrame(0), 2);
  PutLoop(*image->Images().GetFrame(1), 8);
  image->GetGlobalColorMap().Clear();
  PrepareForSave(*image, true);
  EXPECT_EQ(LoopBlocks(*image), 1);
  EXPECT_EQ(GetLoopCount(*image), 3);
  // The frames have no table of their own: they were shown black, and the table they get keeps
  // them so, covering every index they hold.
  gif::TGIFColorMap& global = image->GetGlobalColorMap();
  ASSERT_GE(global.GetCount(), 2);
  for (int i = 0; i < global.GetCount(); ++i) EXPECT_EQ(global.GetColor(i), 0u) << i;
  for (int f = 0; f < image->Images().GetCount(); ++f) {
    const gif::TGIFSubImage& frame = *image->Images().GetFrame(f);
    EXPECT_LT(*std::max_element(frame.Data(), frame.Data() + frame.DataSize()), global.GetCount()) << f;
  }

  // Frames with tables of their own take the web-safe colours as the animation's table.
  auto own = MakeAnimation(2);
  // Each frame gets its own table and the global one is cleared. The filled global table then has
  // 216 entries.
  for (int f = 0; f < 2; ++f) own->Images().GetFrame(f)->ColorMap().Assign(own->GetGlobalColorMap());
  own->GetGlobalColorMap().Clear();
  PrepareForSave(*own, true);
  EXPECT_EQ(own->GetGlobalColorMap().GetCount(), 216);
}

TEST(SaveToFile, AFailedSaveLeavesTheUsersFileAsItWas) {
  testing::ScopedTmpDir tmp;
  testing::RecordingMessages messages;
  const QString path = tmp.Path + QStringLiteral("/mine.gif");
  auto original = MakeAnimation(2);
  testing::WriteAnimation(*original, path);
  const QByteArray before = testing::FileBytes(path);
  auto changed = MakeAnimation(5, 8, 8);
  {
    // The guard lasts only for this block, so the save runs while no file can grow. Once the guard
    // is gone, the folder shows that no stray file was left beside mine.gif.
    testing::ReadOnlyFolder readOnly(tmp.Path);
    EXPECT_FALSE(SaveGraphicToFile(*changed, path, true, true));
  }
  EXPECT_EQ(testing::FileBytes(path), before);
  EXPECT_EQ(QDir(tmp.Path).entryList(QDir::Files), QStringList{QStringLiteral("mine.gif")});
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text, QStringLiteral("Error saving file! Unable to save %1 to disk.").arg(path));

  // Without force, only a file that exists is written.
  EXPECT_FALSE(SaveGraphicToFile(*changed, tmp.Path + QStringLiteral("/absent.gif"), false, false));
  EXPECT_FALSE(QFile::exists(tmp.Path + QStringLiteral("/absent.gif")));
  // The existing file is written over with the five-frame image, and reading it back shows delays
  // 10 to 50.
  EXPECT_TRUE(SaveGraphicToFile(*changed, path, true, false));
  EXPECT_EQ(Delays(*ReadGifAside(path).Image), (std::vector<int>{10, 20, 30, 40, 50}));
}

TEST(LoadGifFile, MissingOrCorruptFilesAreReportedAndLeaveTheImage) {
  testing::ScopedTmpDir tmp;
  testing::RecordingMessages messages;
  const QString corrupt = tmp.Path + QStringLiteral("/corrupt.gif");
  QFile f(corrupt);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Far too short to hold a whole image. Both this file and a missing one get the same kind of
  // report and leave the three frames untouched.
  f.write("GIF89a\x04\x00");
  f.close();
  auto image = MakeAnimation(3);
  for (const QString& name : {corrupt, tmp.Path + QStringLiteral("/missing.gif")}) {
    EXPECT_FALSE(LoadGifFile(*image, name));
    EXPECT_TRUE(messages.Saw(QStringLiteral("Error loading %1! GIF Movinta does not support").arg(name)));
    EXPECT_EQ(image->Images().GetCount(), 3);
  }
  EXPECT_FALSE(IsAnimationFile(corrupt));
}

TEST(FrameHelpers, TimesSizesColoursAndRemovableColours) {
  auto image = MakeAnimation(3);
  // The running time is the sum of the delays, 10+20+30 = 60. A frame index past the end reads a
  // delay of 0.
  EXPECT_EQ(GetRunningTime(*image), 60);
  EXPECT_TRUE(HasSeveralFrames(*image));
  EXPECT_GT(GetEncodedSize(*image), 13u);
  EXPECT_EQ(GetBottomLeftColor(*image->Images().GetFrame(1)), 0xFFFFFFu);
  EXPECT_EQ(GetBottomLeftColor(*image->Images().GetFrame(2)), 0x0000FFu);
  EXPECT_EQ(GetFrameDelay(*image, 7), 0);

  // The colour map is a copy of the working image's global table, and which indices count as
  // removable depends on the working image's frames.
  testing::UseAsWorkingImage(MakeAnimation(3));
  TCmdColorMap map;
  map.Assign(SharedImage()->GetGlobalColorMap());
  EXPECT_FALSE(map.CanRemoveColor(0, -1));  // frame 0 uses index 0
  EXPECT_FALSE(map.CanRemoveColor(2, -1)) << "every frame on the global table counts, not only the first";
  EXPECT_TRUE(map.CanRemoveColor(3, -1));
  map.Add(0x0000FF);
  // Adding a second entry of the same colour makes index 2 removable, even though a frame still
  // uses that index.
  EXPECT_TRUE(map.CanRemoveColor(2, -1)) << "another entry holds the same colour";
  EXPECT_TRUE(map.CanRemoveColor(1, 0));
  EXPECT_FALSE(map.CanRemoveColor(1, 1));
  SharedImage(1);
}

TEST(FrameHelpers, ApplyStandardPaletteMergesEveryTableIntoOneGlobalTable) {
  testing::RecordingMessages messages;
  auto image = MakeAnimation(3);
  // A fourth frame with a table of its own, showing a green no global pixel uses.
  auto* local = new gif::TGIFSubImage(image.get());
  local->ColorMap().Add(0x00FF00);
  local->ColorMap().Add(0x000000);
  local->SetBounds(0, 0, 4, 3);
  image->Add(local);
  std::vector<gif::TColor> shown;
  for (int i = 0; i < image->Images().GetCount(); ++i) {
    gif::TGIFSubImage* f = image->Images().GetFrame(i);
    // Records the colour each frame's first pixel shows before the merge. After the merge every
    // frame's own table is empty, and the same pixel must still show that colour through the
    // four-entry global table.
    shown.push_back(f->GetActiveColorMap().GetColor(f->Data()[0]));
  }
  EXPECT_TRUE(ApplyStandardPalette(*image));
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_EQ(image->GetGlobalColorMap().GetCount(), 4);
  for (int i = 0; i < image->Images().GetCount(); ++i) {
    gif::TGIFSubImage* f = image->Images().GetFrame(i);
    EXPECT_EQ(f->ColorMap().GetCount(), 0);
    EXPECT_EQ(image->GetGlobalColorMap().GetColor(f->Data()[0]), shown[static_cast<std::size_t>(i)]) << i;
  }
}

TEST(FrameHelpers, PaletteDefaultsComeFromTheSettingsStore) {
  testing::ScopedSettingsDir settings;
  struct Case {
    int type, maxColors, dither;
    bool result;
    int method, bits, mode;
  };
  for (const Case c : {Case{0, 256, 0, true, 7, 8, 0}, Case{2, 16, 1, false, 7, 4, 1}, Case{1, 32, 5, true, 6, 8, 3},
                       Case{3, 64, 0, false, 6, 5, 0}}) {
    {
      // The store goes out of scope before ApplyPaletteDefaults reads from it. The image is preset
      // to 6, 5 and 3, so each case shows which fields change. For example, type 2 with 16 colours
      // and dither 1 returns false and gives method 7, 4 bits and mode 1.
      SettingsStore store;
      store.writeInt(QStringLiteral("Settings"), QStringLiteral("PaletteType"), c.type);
      store.writeInt(QStringLiteral("Settings"), QStringLiteral("MaxColorCount"), c.maxColors);
      store.writeInt(QStringLiteral("Settings"), QStringLiteral("DitherMethod"), c.dither);
    }
    gif::TGIFImage image;
    image.ColorReduction = 6;
    image.SetColorReductionBits(5);
    image.DitherMode = 3;
    EXPECT_EQ(ApplyPaletteDefaults(image), c.result) << c.type;
    EXPECT_EQ(image.ColorReduction, c.method) << c.type;
    EXPECT_EQ(image.GetColorReductionBits(), c.bits) << c.type;
    EXPECT_EQ(image.DitherMode, c.mode) << c.type;
  }
}

}  // namespace
}  // namespace movinta::editor

namespace movinta::editor {
namespace {

TEST(FitImageToBitmapAndCropBitmap, CutsFramesToTheBitmapKeepingTheirExtensionsOrCropsTheBitmap) {
  auto image = MakeAnimation(2);
  gif::TGIFSubImage& f1 = *image->Images().GetFrame(1);
  // Frame 1 at (2,1) and 4x3 reaches x 6 and y 4. Fitting to the 5x3 bitmap cuts it to 5-2 = 3 by
  // 3-1 = 2 and keeps its fill value and its delay of 20.
  f1.SetBounds(2, 1, 4, 3);  // widens the screen to 6 x 4
  std::fill_n(f1.Data(), f1.DataSize(), std::uint8_t{3});
  ASSERT_EQ(image->GetWidth(), 6);
  gif::Bitmap bitmap(5, 3, gif::PixelFormat::pf24bit);
  FitImageToBitmap(*image, bitmap);
  EXPECT_EQ(image->GetWidth(), 5);
  EXPECT_EQ(image->GetHeight(), 3);
  EXPECT_EQ(image->Images().GetFrame(0)->GetWidth(), 4);
  EXPECT_EQ(f1.GetWidth(), 3);
  EXPECT_EQ(f1.GetHeight(), 2);
  EXPECT_EQ(f1.GetPixel(2, 1), 3);
  EXPECT_EQ(GetFrameDelay(*image, 1), 20);

  gif::Bitmap big(8, 8, gif::PixelFormat::pf8bit);
  big.SetPixelIndex(4, 2, 9);
  big.SetPixelIndex(1, 1, 7);
  // Cropping an 8x8 bitmap to the fitted 5x3 screen keeps the pixels inside that area in place,
  // including the corner pixel at (4,2).
  CropBitmap(big, image->GetWidth(), image->GetHeight());
  EXPECT_EQ(big.Width(), 5);
  EXPECT_EQ(big.Height(), 3);
  EXPECT_EQ(big.PixelIndex(4, 2), 9);
  EXPECT_EQ(big.PixelIndex(1, 1), 7);
}

}  // namespace
}  // namespace movinta::editor
