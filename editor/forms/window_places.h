// Where the program's windows go on the screens. A window's place is its frame's, title bar and
// borders included: that is what the user sees and drags, and what Top and Left are kept as. The
// window manager frames a window only once it maps, so the frame's margins round the client area
// are learnt then; a window placed before is placed again as soon as they are known.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace movinta::editor {

// Where windows may be: the screens' available area (the bounding box of all of them).
QRect ScreensArea();
// A window is at least this wide and high, so that its menu stays usable.
inline constexpr int kMinimumWindowSide = 100;
inline constexpr QSize kSmallestWindow{kMinimumWindowSide, kMinimumWindowSide};
// The rectangle kept on area: no smaller than smallest (nor larger than the area) on each side, and
// moved in where it hangs out.
QRect KeptOnScreens(const QRect& wanted, const QRect& area, const QSize& smallest = kSmallestWindow);
// The client area that puts a frame of those margins where wantedFrame is, kept on area.
QRect ClientPlace(const QRect& wantedFrame, const QMargins& frame, const QRect& area,
                  const QSize& smallest = kSmallestWindow);

// Where a window's frame may go and how small it may be there: a frame asked for within this room
// lands exactly where it was asked.
struct FrameRoom {
  // The screens' area, or at a fractional scale a pixel in from its edges.
  QRect Area;
  // kSmallestWindow, or larger where the window's contents need more, but no larger than Area.
  QSize Smallest;
};
FrameRoom RoomOf(const QWidget& window);
// Puts the window's frame at wantedFrame, kept in its room.
void PlaceFrame(QWidget& window, const QRect& wantedFrame);
// True when a resize from oldSize to size is the program's own or the window manager's answer to
// it, not the user's: sent while PlaceFrame places the window, landing within a pixel of the size
// PlaceFrame last asked for (a window manager at a fractional scale rounds what it is asked), or
// moving by a pixel at most (the rounding of a window as it maps).
bool ResizedByProgram(QWidget& window, const QSize& oldSize, const QSize& size);
// The window's frame as it is to be kept: where it is, or where it was put while it waits to be
// framed (a window never shown keeps the place it was given).
QRect FramePlace(const QWidget& window);

}  // namespace movinta::editor
