// Where the program's windows go on the screens. A window's place is its frame's, title bar and
// borders included: that is what the user sees and drags, and what Top and Left are kept as. The
// window manager frames a window only once it maps, so the frame's margins round the client area
// are learnt then; a window placed before is placed again as soon as they are known. A window
// manager that does not tell its frames' extents (on X11, no _NET_FRAME_EXTENTS: a compositor's
// window manager that draws a shadow into its frames, say) leaves nothing to measure a frame by:
// there a window's place and size are its client area's own.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace movinta::editor {

// Where windows may be: the screens' available area (the bounding box of all of them).
QRect ScreensArea();
// The available area of each screen, the primary one first.
QList<QRect> ScreenAreas();
// Whether the window manager tells the extents of the frames it puts round windows.
bool FrameExtentsKnown();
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
  // Each screen's available area, inset as Area is; none: Area alone.
  QList<QRect> Screens = {};
};
FrameRoom RoomOf(const QWidget& window);
// The rectangle kept in the room: kept on its area as KeptOnScreens keeps it; where that leaves it
// on no screen (beside screens of different sizes, a corner of the area that none of them shows),
// kept on the screen nearest to it instead.
QRect KeptInRoom(const QRect& wanted, const FrameRoom& room);
// The client area that puts a window where wanted says, kept in the room: wanted is the frame's
// place when the frame's margins are known, the client area's own when they are not (nullopt).
QRect ClientPlace(const QRect& wanted, const std::optional<QMargins>& frame, const FrameRoom& room);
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
