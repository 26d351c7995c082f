/*
 * Tests for the editor's frame strip, property panel and animation player, run against a shared
 * animation image that each fixture replaces in SetUp. CommandsTest owns the documents and the
 * frame commands that every widget is built on. PanelTest loads a four-frame pattern animation
 * laid out as one row of four cells; its tests drive the widgets with synthesized clicks and
 * spin-box values, or compare pixels of widget grabs. PlayingPictureTest swaps in a clock that
 * advances only when the test steps it, so each frame the player paints can be grabbed and
 * compared with a compositor's render of the same frame.
 */
#include "editor/commands/frame_menus.h"
#include "editor/frame_strip.h"
#include "editor/model/settings.h"
#include "editor/property_panel.h"
#include "frames_fixture.h"
#include "gif/qt/qimage_adapter.h"
#include "gif/render/compositor.h"

#include <QApplication>
#include <QRadioButton>
#include <QSpinBox>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace movinta::editor {
namespace {

// Sends a left-button press and then a release at the same point with the same modifiers; the
// release carries no buttons because none is still held.
void Press(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      modifiers);
  QApplication::sendEvent(widget, &release);
}

// Runs a nested event loop for ms milliseconds so that pending timers, such as the panel's input
// timer, can fire before the test checks their effect.
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// 161 x 161 is kept as is, while 162 x 100 becomes 160 x 99 (100 * 160 / 162 = 98.8, shown as 99),
// 100 x 320 halves to 50 x 160, and 40 x 30 is already small enough to stay unchanged.
TEST(FrameStripTest, PicturesLargerThanACellAreScaledWithTheirAspect) {
  struct Case {
    int Width, Height;
    QSize Expected;
  };
  for (const Case c : {Case{161, 161, {161, 161}}, Case{162, 100, {160, 99}}, Case{100, 320, {50, 160}},
                       Case{320, 320, {160, 160}}, Case{40, 30, {40, 30}}}) {
    // The widths are all different, so the width alone identifies the failing case.
    SCOPED_TRACE(c.Width);
    EXPECT_EQ(TFrameStrip::PictureSize(c.Width, c.Height, 160), c.Expected);
  }
}

// The documents and the commands the widgets work on, which go after the widgets.
class CommandsTest : public ::testing::Test {
protected:
  // Declared first, so it is destroyed after every other member.
  testing::FreeSharedImageLast freeLast_;
  testing::ScopedTmpDir tmp_;
  testing::RecordingMessages messages_;
  testing::StripView view_;
  TDocuments docs_;
  // Built from docs_, which must be declared above it because members are initialised in
  // declaration order.
  TFrameCommands commands_{docs_};
};

class PanelTest : public CommandsTest {
protected:
  void SetUp() override {
    docs_.NewDocument();
    ReplaceSharedImage(testing::MakePatternAnimation(4));
    // Four columns put all four frames on a single row, so cell n starts at n times the cell
    // width.
    strip_.SetColumnCount(4);
  }
  void TearDown() override { SharedImage(1); }

  // Constructed after the base class's members, so commands_ already exists when the strip and
  // panel take it.
  TFrameStrip strip_{commands_};
  TPropertyPanel panel_{commands_};
};

TEST_F(PanelTest, CellsUnderPointsAndCtrlClickRanges) {
  strip_.SetFrameSize(80);
  // At frame size 80 a cell is 118 pixels wide: x 117 is still in cell 0 and x 118 is in cell 1.
  EXPECT_EQ(strip_.CellAt({0, 10}), 0);
  EXPECT_EQ(strip_.CellAt({117, 10}), 0);
  EXPECT_EQ(strip_.CellAt({118, 10}), 1);
  // x 472 is past the last of the four columns, and y 142 is below the single row; both map to no
  // cell (-1).
  EXPECT_EQ(strip_.CellAt({4 * 118, 10}), -1);
  EXPECT_EQ(strip_.CellAt({5, 142}), -1);
  QWidget* cells = strip_.widget();
  Press(cells, {130, 20});
  EXPECT_EQ(strip_.SelectedFrame(), 1);
  // A Ctrl-click on cell 3 extends the selection from the selected cell 1, giving the range 1..3,
  // which leaves out frame 0.
  Press(cells, {3 * 118 + 5, 20}, Qt::ControlModifier);
  EXPECT_EQ(strip_.SelectionFirst(), 1);
  EXPECT_EQ(strip_.SelectionLast(), 3);
  EXPECT_FALSE(strip_.SpansAll());
  strip_.SelectAll();
  EXPECT_TRUE(strip_.SpansAll());
}

TEST_F(PanelTest, TypingZeroLoopsSwitchToForeverAndShowsOne) {
  panel_.ShowFrameProperties(0, false);
  panel_.optLoopTimes->click();
  // A typed value is held back behind the input timer rather than applied at once.
  panel_.txtLoop->setValue(3);
  EXPECT_TRUE(panel_.TimerInput().isActive());
  // Zero switches the option to forever, puts 1 back in the box, and leaves 0 as the image's
  // stored loop count.
  panel_.txtLoop->setValue(0);
  EXPECT_TRUE(panel_.optLoopInfinite->isChecked());
  EXPECT_EQ(panel_.txtLoop->value(), 1);
  EXPECT_EQ(GetLoopCount(*SharedImage()), 0);
}

TEST_F(PanelTest, ATypedDelayAppliesWhenTheWaitEnds) {
  view_.SetSelectedFrame(2);
  panel_.ShowFrameProperties(2, false);
  EXPECT_EQ(panel_.txtDelay->value(), 30);
  panel_.txtDelay->setValue(45);
  EXPECT_TRUE(panel_.TimerInput().isActive());
  // While the timer is still running, the frame keeps its old delay of 30.
  EXPECT_EQ(GetFrameDelay(*SharedImage(), 2), 30);
  // 300 ms of event processing lets the timer fire, which applies 45 as one undoable "Change
  // Delay" step.
  Wait(300);
  EXPECT_EQ(GetFrameDelay(*SharedImage(), 2), 45);
  EXPECT_EQ(docs_.Active()->History.LastCaption(), QStringLiteral("Change Delay"));
}


TEST_F(PanelTest, EachCellShowsTheClockBesideItsDelay) {
  strip_.SetFrameSize(80);
  const QImage shot = strip_.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage glyph = TFrameStrip::DelayGlyph().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(glyph.isNull());
  // Checks both the first and the last cell, each with its own cell rectangle.
  for (int cell : {0, 3}) {
    const QPoint at = TFrameStrip::DelayGlyphAt(QRect(cell * strip_.CellWidth(), 0, strip_.CellWidth(), strip_.CellHeight()));
    int differing = 0, opaque = 0;
    for (int y = 0; y < glyph.height(); ++y)
      for (int x = 0; x < glyph.width(); ++x) {
        // Only fully opaque glyph pixels are compared, because translucent ones blend with the
        // cell background.
        if (qAlpha(glyph.pixel(x, y)) != 255) continue;
        ++opaque;
        // The grab is RGB32 with full alpha, so the glyph pixel gets alpha 0xFF before the
        // comparison.
        if (shot.pixel(at + QPoint(x, y)) != (glyph.pixel(x, y) | 0xFF000000u)) ++differing;
      }
    // More than 100 opaque pixels makes sure a zero difference count is not passing just because
    // the glyph is nearly empty.
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(differing, 0) << "cell " << cell;
  }
}

// Only the selected cell is drawn as selected: the cells after it write their index, size and
// delay in the text colour, as the cells before it do.
TEST_F(PanelTest, CellsAfterTheSelectedOneAreDrawnAsUnselected) {
  strip_.SetFrameSize(80);
  QPalette pal = strip_.palette();
  pal.setColor(QPalette::Highlight, QColor(255, 0, 0));
  strip_.setPalette(pal);
  strip_.SetSelection(1, 1);
  const QImage shot = strip_.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int captionHeight = strip_.widget()->fontMetrics().height() + 3;
  // Accepts the pure red highlight set above and slightly blended variants of it, while rejecting
  // the text colour.
  const auto reddish = [](QRgb c) { return qRed(c) > 160 && qGreen(c) < 90 && qBlue(c) < 90; };
  const auto dark = [](QRgb c) { return qGray(c) < 90; };
  int reds[4] = {};  // in the whole of each cell
  for (int cell = 0; cell < 4; ++cell) {
    SCOPED_TRACE(cell);
    const int left = cell * strip_.CellWidth();
    // The caption strip with the index and size, and the delay strip's text right of the clock.
    const QRect caption(left + 4, 4, strip_.CellWidth() - 8, captionHeight - 2);
    // The delay strip sits near the bottom of the cell, starting 22 pixels in so that the clock
    // glyph is left out of the count.
    const QRect delay(left + 22, strip_.CellHeight() - 1 - 19, strip_.CellWidth() - 26, 16);
    int red = 0, text = 0;
    for (const QRect& r : {caption, delay})
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
          red += reddish(shot.pixel(x, y)) ? 1 : 0;
          text += dark(shot.pixel(x, y)) ? 1 : 0;
        }
    EXPECT_EQ(red, 0) << "texts in the highlight colour";
    EXPECT_GT(text, 20) << "texts in the text colour";
    for (int y = 0; y < strip_.CellHeight(); ++y)
      for (int x = left; x < left + strip_.CellWidth(); ++x) reds[cell] += reddish(shot.pixel(x, y)) ? 1 : 0;
  }
  // The highlight itself is red, around the selected cell's picture only: without it the checks
  // above would pass with a highlight that never took the strip's colour.
  for (const int cell : {0, 2, 3})
    EXPECT_GT(reds[1], reds[cell] + 50) << "the selected cell's highlight is not red, or cell " << cell << "'s is";
}

// Whether picture lies somewhere inside cell of the strip's grab, pixel for pixel.
bool DrawnInCell(const QImage& shot, const QImage& picture, int cell, const TFrameStrip& strip) {
  // True if every pixel of picture matches the shot with its top-left corner at (left, top); it
  // stops at the first mismatch.
  const auto drawnAt = [&](int left, int top) {
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (shot.pixel(left + x, top + y) != picture.pixel(x, y)) return false;
    return true;
  };
  // The last x at which the picture still fits inside the cell; e.g. cell 1 with width 118 and an
  // 80-wide picture gives x from 118 to 156.
  const int right = (cell + 1) * strip.CellWidth() - picture.width();
  // Tries every position where the whole picture fits inside the cell, from top to bottom.
  for (int y = 0; y + picture.height() <= strip.CellHeight(); ++y)
    for (int x = cell * strip.CellWidth(); x <= right; ++x)
      if (drawnAt(x, y)) return true;
  return false;
}

// Each cell draws its own frame's picture, pixel for pixel where the picture fits unscaled.
TEST_F(PanelTest, EachCellShowsItsFramesPicture) {
  strip_.SetFrameSize(80);
  const QImage shot = strip_.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int cell = 0; cell < 4; ++cell) {
    const QImage picture = gif::qt::ToQImage(SharedImage()->Images().GetFrame(cell)->GetBitmap())
                               .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(DrawnInCell(shot, picture, cell, strip_)) << "cell " << cell;
  }
}

// A frame larger than its cell is shown shrunk with every part in its place: a frame of 2 x 2
// blocks, each of its own colour, shown at half its size shows each block as one pixel.
TEST_F(PanelTest, AFrameLargerThanItsCellShowsEveryPartOfItsPictureInPlace) {
  constexpr int kBlocks = 60;
  auto image = testing::MakeAnimation(1, 2 * kBlocks, 2 * kBlocks);
  gif::TGIFSubImage& frame = *image->Images().GetFrame(0);
  const auto colour = [](int i) { return qRgb(i, 255 - i, (i * 7) & 255); };
  for (int i = 0; i < 256; ++i)
    frame.ColorMap().Add(static_cast<gif::TColor>(i | (255 - i) << 8 | ((i * 7) & 255) << 16));
  // Neighbouring blocks get different indices (steps of 5 across and 11 down), so a misplaced
  // block would show as a wrong colour.
  const auto block = [](int bx, int by) { return (bx * 5 + by * 11) % 256; };
  std::uint8_t* pixels = frame.Data();
  QImage blocks(kBlocks, kBlocks, QImage::Format_RGB32);
  for (int y = 0; y < 2 * kBlocks; ++y)
    for (int x = 0; x < 2 * kBlocks; ++x) {
      // Each 2 x 2 pixel square of the 120 x 120 frame gets its block's index, while blocks holds
      // the expected one-pixel result.
      pixels[y * 2 * kBlocks + x] = static_cast<std::uint8_t>(block(x / 2, y / 2));
      blocks.setPixel(x / 2, y / 2, colour(block(x / 2, y / 2)));
    }
  ReplaceSharedImage(std::move(image));
  strip_.SetColumnCount(1);
  // One 60-pixel cell is half of the 120-pixel frame, so the picture must shrink by exactly one
  // half.
  strip_.SetFrameSize(kBlocks);
  const QImage shot = strip_.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(DrawnInCell(shot, blocks, 0, strip_));
}

// Time that moves only when the test lets the painter go on to its next frame.
class SteppingClock : public gif::TGIFPlaybackClock {
public:
  std::uint32_t Now() override { return now_; }
  void Sleep(int ms) override { now_ += static_cast<std::uint32_t>(std::max(ms, 0)); }
  // Counts the wait, then spins until Step has granted a step, calling block(1) on each pass; if
  // block returns true the wait ends as stopped, without moving the time.
  bool WaitForWake(int ms, const std::function<bool(int)>& block) override {
    ++waits_;
    for (;;) {
      {
        std::lock_guard guard(lock_);
        if (steps_ > 0) {
          --steps_;
          break;
        }
      }
      if (block(1)) return true;  // stopped
    }
    // After a granted step, time jumps by the full requested wait, so frame delays pass instantly.
    now_ += static_cast<std::uint32_t>(std::max(ms, 0));
    return false;
  }
  // Waits the painter has begun: one after each frame it drew.
  int Waits() const { return waits_; }
  // Called by the test while WaitForWake spins in the painter, so steps_ is kept under lock_ and
  // the counters are atomic.
  void Step() {
    std::lock_guard guard(lock_);
    ++steps_;
  }

private:
  std::atomic<std::uint32_t> now_{0};
  std::atomic<int> waits_{0};
  std::mutex lock_;
  int steps_ = 0;
};

// Two 4 x 4 sprites with transparent corners that cross the screen, the first restoring the
// background after each of its frames, the second bringing back what lay under it.
std::unique_ptr<gif::TGIFImage> MakeSpriteAnimation() {
  auto image = std::make_unique<gif::TGIFImage>();
  image->SetWidth(14);
  image->SetHeight(10);
  for (gif::TColor c : {0x0000FFu, 0xFF0000u, 0x00FF00u, 0x000000u}) image->GetGlobalColorMap().Add(c);
  for (int i = 0; i < 6; ++i) {
    const bool first = i % 2 == 0;
    auto* frame = new gif::TGIFSubImage(image.get());
    image->Add(frame);
    // Frames step 2 pixels right each time, with even frames on row 1 and odd frames on row 5 of
    // the 14 x 10 screen.
    frame->SetBounds(2 * i, first ? 1 : 5, 4, 4);
    for (int p = 0; p < 16; ++p) {
      // Corners are the pixels with both column and row at 0 or 3, e.g. p = 12 (column 0, row 3);
      // they take the transparent index 3.
      const bool corner = (p % 4 == 0 || p % 4 == 3) && (p / 4 == 0 || p / 4 == 3);
      // Even frames fill with index 0 and odd frames alternate indices 1 and 2.
      frame->Data()[p] = static_cast<std::uint8_t>(corner ? 3 : first ? 0 : 1 + p % 2);
    }
    SetFrameDelay(*frame, 10);
    gif::TGIFGraphicControlExtension& gce = *frame->GraphicControlExtension();
    gce.SetTransparentColorIndex(3);
    gce.SetTransparent(true);
    gce.SetDisposal(first ? gif::dmBackground : gif::dmPrevious);
  }
  AddLoopExtension(*image, 0, 0);
  return image;
}

class PlayingPictureTest : public CommandsTest {
protected:
  void SetUp() override {
    backdrop_ = Settings().FrameBackColor;
    Settings().FrameBackColor = 0x30C0F0;
    // The host is larger than the 14 x 10 animation, so the picture ends up centred inside it.
    host_.resize(40, 30);
  }
  void TearDown() override {
    // Playback is stopped and the painter threads are awaited before the backdrop setting and the
    // shared image are reset, so nothing is still drawing with them.
    player_.Playback().Stop(true);
    EXPECT_TRUE(gif::WaitForPainterThreads(std::chrono::seconds(5)));
    Settings().FrameBackColor = backdrop_;
    SharedImage(1);
  }

  // Declared before player_, so the clock outlives the player that holds a pointer to it.
  SteppingClock clock_;
  QWidget host_;
  TAnimationPlayer player_{commands_, nullptr, &clock_};
  gif::TColor backdrop_ = 0;
};

TEST_F(PlayingPictureTest, EachFrameShowsWhatTheCompositorShowsOverTheBackdrop) {
  docs_.NewDocument();
  ReplaceSharedImage(MakeSpriteAnimation());
  auto expected = std::make_unique<gif::TGIFImage>();
  // The compositor renders from a copy, so the image the player uses is left alone.
  expected->Assign(*SharedImage());
  gif::TGIFCompositor screen(*expected, Settings().FrameBackColor);
  player_.Host = [this] { return &host_; };
  ASSERT_TRUE(player_.Playback().Play());
  ASSERT_NE(player_.Picture(), nullptr);
  const int count = expected->Images().GetCount();
  // Twice round the loop: the second time starts from what the last frame left.
  for (int shown = 0; shown < 2 * count; ++shown) {
    SCOPED_TRACE(shown);
    // Releases the painter from the wait that follows the previous frame.
    if (shown > 0) clock_.Step();
    const int waited = shown + 1;
    // The painter begins one wait after each frame it draws, so shown + 1 waits mean the frame has
    // been drawn; the spin limit keeps a stuck painter from hanging the test.
    for (int spins = 0; clock_.Waits() < waited && spins < 100000; ++spins)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(clock_.Waits(), waited);
    // One more pass of event processing lets the drawn frame reach the widget before the grab.
    QCoreApplication::processEvents();
    const QImage grab = player_.Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage want = gif::qt::ToQImage(screen.Render(shown % count)).convertToFormat(QImage::Format_RGB32);
    // Centred in the 40 x 30 host, a 14 x 10 render starts at (13, 10).
    const QPoint at((host_.width() - want.width()) / 2, (host_.height() - want.height()) / 2);
    int differing = 0;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x)
        if (grab.pixel(at + QPoint(x, y)) != want.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace movinta::editor
