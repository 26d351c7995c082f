#include "editor/model/frame_clipboard.h"
#include "editor/model/frame_list.h"
#include "editor/model/registry.h"
#include "editor/model/settings.h"
#include "gif_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace movinta::editor {
namespace {

using testing::MakeAnimation;
using testing::MakeRealisticAnimation;

// The strip's selection, which added frames follow.
class SelectionView : public IEditorView {
public:
  SelectionView() { previous_ = SetEditorView(this); }
  ~SelectionView() override { SetEditorView(previous_); }
  int SelectedFrame() const override { return selected_; }
  void SetSelectedFrame(int index) override { selected_ = index; }

private:
  IEditorView* previous_;
  int selected_ = 0;
};

QByteArray Bytes(gif::TGIFImage& image) {
  const std::vector<std::uint8_t> b = image.SaveToMemory();
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

std::vector<gif::TColor> Colours(gif::TGIFColorMap& map) {
  std::vector<gif::TColor> out;
  for (int i = 0; i < map.GetCount(); ++i) out.push_back(map.GetColor(i));
  return out;
}

// The colour a frame's index names in the table it is drawn with: its own, else the image's.
gif::TColor ActiveColour(gif::TGIFImage& image, gif::TGIFSubImage& frame, int index) {
  gif::TGIFColorMap& table = frame.ColorMap().GetCount() > 0 ? static_cast<gif::TGIFColorMap&>(frame.ColorMap())
                                                             : static_cast<gif::TGIFColorMap&>(image.GetGlobalColorMap());
  EXPECT_GE(index, 0);
  EXPECT_LT(index, table.GetCount());
  return index >= 0 && index < table.GetCount() ? table.GetColor(index) : gif::clNone;
}

std::vector<int> Pixels(gif::TGIFSubImage& frame) {
  return std::vector<int>(std::as_const(frame).Data(), std::as_const(frame).Data() + frame.DataSize());
}

// A frame copy pasted into an animation as the paste command has it done, with no command and no
// window: each copied picture goes in through the insert given, as a picture the user agreed to.
class PasteFrameCopyTest : public ::testing::Test {
protected:
  void TearDown() override { SharedImage(1); }

  TMDIChild* Start(std::unique_ptr<gif::TGIFImage> image, int paletteType) {
    SettingsStore().writeInt(QStringLiteral("Settings"), QStringLiteral("PaletteType"), paletteType);
    TMDIChild* d = docs_.NewDocument();
    ReplaceSharedImage(std::move(image));
    view_.SetSelectedFrame(SharedImage()->Images().GetCount() - 1);
    return d;
  }
  int Insert(const gif::Bitmap& picture, int transparentIndex) {
    Transparents.push_back(transparentIndex);
    if (Refuse && Refuse(picture)) return -1;
    TGIFImage& image = *SharedImage();
    const bool reduce = ApplyPaletteDefaults(image);
    std::unique_ptr<TGIFSubImage> frame = MakeFrame(image, picture, nullptr);
    if (!frame) return -1;
    return AddNewFrame(editing_, std::move(frame), picture, editing_.InsertPosition(), reduce, false,
                       QStringLiteral("Paste Frame"), transparentIndex);
  }
  int Paste(gif::TGIFImage& copy, int paletteType) {
    return PasteFrameCopy(editing_, copy, paletteType,
                          [this](const gif::Bitmap& picture, int transparent) { return Insert(picture, transparent); });
  }
  void UndoTo(TMDIChild* d, int entries) {
    for (int guard = 0; d->History.Count() > entries && guard < 100; ++guard) editing_.Undo();
  }

  std::function<bool(const gif::Bitmap&)> Refuse;
  std::vector<int> Transparents;  // what each insert was told

  testing::ScopedTmpDir tmp_;
  testing::ScopedSettingsDir settingsDir_;
  testing::RecordingMessages messages_;
  SelectionView view_;
  TDocuments docs_;
  TFrameEditing editing_{docs_};
};

// Frames at offsets, with local tables, and a transparent one that clears to the background, pasted
// after an animation's last frame under each palette rule: each new frame takes its copied place,
// delay, disposal and transparency; under local palettes also its copied table, pixels and
// transparent index. The whole paste undoes to the animation as it was.
TEST_F(PasteFrameCopyTest, EachFrameTakesItsCopiedPlaceTimingTableAndTransparency) {
  const std::unique_ptr<gif::TGIFImage> source = MakeRealisticAnimation(5);
  for (const int paletteType : {0, 1, 2}) {
    SCOPED_TRACE(paletteType);
    TMDIChild* d = Start(MakeAnimation(2, 16, 12), paletteType);
    const QByteArray original = Bytes(*SharedImage());
    const int entries = d->History.Count();
    Transparents.clear();
    std::unique_ptr<gif::TGIFImage> copy = MakeRealisticAnimation(5);
    ASSERT_EQ(Paste(*copy, paletteType), 6);
    TGIFImage& image = *SharedImage();
    ASSERT_EQ(image.Images().GetCount(), 7);
    // Only the transparent frame's picture comes with a transparent index: its own under local
    // palettes, the one the standard palette gave it otherwise.
    ASSERT_EQ(Transparents.size(), 5u);
    if (paletteType == 2) {
      EXPECT_EQ(Transparents[2], 0);
    }
    EXPECT_GE(Transparents[2], 0);
    {
      // The pasted frame is transparent on the colour the copied one was transparent on as it was
      // pasted: under the standard palette that is the palette's own transparent entry.
      gif::TGIFSubImage& copied = *copy->Images().GetFrame(2);
      gif::TGIFSubImage& pasted = *image.Images().GetFrame(4);
      ASSERT_NE(copied.GraphicControlExtension(), nullptr);
      ASSERT_NE(pasted.GraphicControlExtension(), nullptr);
      EXPECT_EQ(pasted.GraphicControlExtension()->GetTransparentColorIndex(), Transparents[2]);
      EXPECT_EQ(ActiveColour(image, pasted, Transparents[2]),
                ActiveColour(*copy, copied, copied.GraphicControlExtension()->GetTransparentColorIndex()));
    }
    for (const int i : {0, 1, 3, 4}) EXPECT_EQ(Transparents[static_cast<std::size_t>(i)], -1);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      gif::TGIFSubImage& from = *source->Images().GetFrame(i);
      gif::TGIFSubImage& to = *image.Images().GetFrame(2 + i);
      EXPECT_EQ(to.GetLeft(), from.GetLeft());
      EXPECT_EQ(to.GetTop(), from.GetTop());
      ASSERT_NE(to.GraphicControlExtension(), nullptr);
      EXPECT_EQ(to.GraphicControlExtension()->GetDelay(), from.GraphicControlExtension()->GetDelay());
      EXPECT_EQ(to.GraphicControlExtension()->GetDisposal(), from.GraphicControlExtension()->GetDisposal());
      EXPECT_EQ(to.Transparent(), from.Transparent());
      if (paletteType != 2) continue;
      gif::TGIFColorMap& table = from.ColorMap().GetCount() > 0
                                     ? static_cast<gif::TGIFColorMap&>(from.ColorMap())
                                     : static_cast<gif::TGIFColorMap&>(source->GetGlobalColorMap());
      EXPECT_EQ(Colours(to.ColorMap()), Colours(table));
      EXPECT_EQ(Pixels(to), Pixels(from));
      if (from.Transparent()) {
        EXPECT_EQ(to.GraphicControlExtension()->GetTransparentColorIndex(),
                  from.GraphicControlExtension()->GetTransparentColorIndex());
      }
    }
    EXPECT_TRUE(d->Modified);
    EXPECT_GT(d->History.Count(), entries);
    UndoTo(d, entries);
    EXPECT_EQ(Bytes(*SharedImage()), original);
    docs_.FreeChildWindow(d);
  }
  EXPECT_TRUE(messages_.Shown.empty());
}

// A frame copied from a bigger screen keeps its place only as far as the animation's screen, which
// the paste does not grow, allows; the first frame that does not go in ends the paste.
TEST_F(PasteFrameCopyTest, FramesStayOnTheScreenAndARefusedFrameEndsThePaste) {
  TMDIChild* d = Start(MakeAnimation(1, 8, 6), 2);
  std::unique_ptr<gif::TGIFImage> copy = MakeAnimation(3, 6, 4);
  copy->SetWidth(16);
  copy->SetHeight(12);
  copy->Images().GetFrame(0)->SetBounds(10, 8, 6, 4);
  copy->Images().GetFrame(1)->SetBounds(0, 0, 2, 2);
  // The second copied frame is refused, as a cancelled question refuses it.
  Refuse = [](const gif::Bitmap& picture) { return picture.Width() == 2; };
  EXPECT_EQ(Paste(*copy, 2), 1);
  TGIFImage& image = *SharedImage();
  ASSERT_EQ(image.Images().GetCount(), 2);
  EXPECT_EQ(image.GetWidth(), 8);
  EXPECT_EQ(image.GetHeight(), 6);
  EXPECT_EQ(image.Images().GetFrame(1)->GetLeft(), 2);
  EXPECT_EQ(image.Images().GetFrame(1)->GetTop(), 2);
  EXPECT_EQ(GetFrameDelay(image, 1), 10);
  EXPECT_EQ(Transparents.size(), 2u);
  docs_.FreeChildWindow(d);
}

}  // namespace
}  // namespace movinta::editor
