#include "editor/forms/window_places.h"

#include "editor/event_loop/guarded.h"

#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace movinta::editor {

QRect ScreensArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableVirtualGeometry() : QRect(0, 0, 640, 480);
}

QList<QRect> ScreenAreas() {
  QList<QRect> areas;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return areas;
  areas.append(primary->availableGeometry());
  for (const QScreen* screen : primary->virtualSiblings())
    if (screen != primary) areas.append(screen->availableGeometry());
  return areas;
}

namespace {

#if QT_CONFIG(xcb)
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Whether the X11 window manager lists _NET_FRAME_EXTENTS among what it supports (_NET_SUPPORTED
// on the root window).
bool WindowManagerTellsFrameExtents(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_iterator_t screens = setup ? xcb_setup_roots_iterator(setup) : xcb_screen_iterator_t{};
  if (!screens.data) return false;
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  if (supported == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return false;
  bool found = false;
  std::uint32_t offset = 0;
  for (;;) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, offset, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply) break;
    const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    for (int i = 0; i < count && !found; ++i) found = atoms[i] == extents;
    const bool more = reply->bytes_after > 0 && count > 0;
    offset += static_cast<std::uint32_t>(count);
    std::free(reply);
    if (found || !more) break;
  }
  return found;
}
#endif

}  // namespace

bool FrameExtentsKnown() {
#if QT_CONFIG(xcb)
  if (const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    if (xcb_connection_t* connection = x11->connection()) {
      // Asked once: the window manager's answer holds for the session.
      static const bool known = WindowManagerTellsFrameExtents(connection);
      return known;
    }
#endif
  // Elsewhere the platform measures its own frames (or has none).
  return true;
}

QRect KeptOnScreens(const QRect& wanted, const QRect& area, const QSize& smallest) {
  auto side = [](int value, int least, int room) { return std::clamp(value, std::min(least, room), room); };
  const int width = side(wanted.width(), smallest.width(), area.width());
  const int height = side(wanted.height(), smallest.height(), area.height());
  const int left = std::clamp(wanted.left(), area.left(), area.left() + area.width() - width);
  const int top = std::clamp(wanted.top(), area.top(), area.top() + area.height() - height);
  return QRect(left, top, width, height);
}

QRect ClientPlace(const QRect& wantedFrame, const QMargins& frame, const QRect& area, const QSize& smallest) {
  return KeptOnScreens(wantedFrame, area, smallest).marginsRemoved(frame);
}

QRect KeptInRoom(const QRect& wanted, const FrameRoom& room) {
  const QRect kept = KeptOnScreens(wanted, room.Area, room.Smallest);
  if (room.Screens.isEmpty()) return kept;
  for (const QRect& screen : room.Screens)
    if (screen.intersects(kept)) return kept;
  // The screen nearest to the middle of the rectangle, the first of equally near ones.
  const QPoint middle = kept.center();
  auto distance = [&middle](const QRect& screen) {
    const qint64 dx = std::max({screen.left() - middle.x(), 0, middle.x() - screen.right()});
    const qint64 dy = std::max({screen.top() - middle.y(), 0, middle.y() - screen.bottom()});
    return dx * dx + dy * dy;
  };
  const QRect nearest = *std::min_element(room.Screens.cbegin(), room.Screens.cend(),
                                          [&](const QRect& a, const QRect& b) { return distance(a) < distance(b); });
  return KeptOnScreens(wanted, nearest, room.Smallest);
}

QRect ClientPlace(const QRect& wanted, const std::optional<QMargins>& frame, const FrameRoom& room) {
  const QRect kept = KeptInRoom(wanted, room);
  return frame ? kept.marginsRemoved(*frame) : kept;
}

namespace {

const QWidget* beingPlaced = nullptr;

// The margins the window manager last gave a window of each type: the best guess for a window of
// that type not framed yet.
QHash<int, QMargins>& MarginsSeen() {
  static QHash<int, QMargins> seen;
  return seen;
}

// The window's frame margins once the window manager has framed it; none before.
QMargins FramedMargins(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (!handle || !window.isVisible()) return {};
  return handle->frameMargins();
}

// The frame's margins, or before the window manager has framed the window those it last gave a
// window of its type; none where the window manager does not tell them.
std::optional<QMargins> MarginsOf(const QWidget& window) {
  if (!FrameExtentsKnown()) return std::nullopt;
  const QMargins margins = FramedMargins(window);
  return margins.isNull() ? MarginsSeen().value(window.windowType()) : margins;
}

// At a fractional scale the frame's margins come rounded to whole device-independent pixels, which
// may leave a device pixel of a border off the screen: the frame is kept one pixel in from the
// edges then. The window itself takes no size below what its contents need, which may be more
// than kSmallestWindow.
FrameRoom RoomOf(const QWidget& window, const QMargins& margins) {
  const qreal ratio = window.devicePixelRatioF();
  const bool fractional = ratio != std::floor(ratio);
  QRect area = ScreensArea();
  QList<QRect> screens = ScreenAreas();
  if (fractional) {
    area = area.marginsRemoved(QMargins(1, 1, 1, 1));
    for (QRect& screen : screens) screen = screen.marginsRemoved(QMargins(1, 1, 1, 1));
  }
  // What the contents need follows the width the window has now (toolbars wrap on a narrow
  // window), so a layout still waiting for the event loop is brought up to date first.
  if (QLayout* layout = window.layout()) layout->activate();
  const QSize needed = QLayout::closestAcceptableSize(&window, QSize(0, 0)).grownBy(margins);
  return {area, needed.expandedTo(kSmallestWindow).boundedTo(area.size()), screens};
}

// The client size PlaceFrame last asked for, until the window manager's answer to it arrives.
constexpr const char* kAskedSize = "movintaAskedClientSize";

// Resizes and moves the window so that a frame of those margins is at wanted in its room; without
// margins, so that its client area is there.
void PutFrame(QWidget& window, const QRect& wanted, const std::optional<QMargins>& margins) {
  const FrameRoom room = RoomOf(window, margins.value_or(QMargins()));
  const QRect client = ClientPlace(wanted, margins, room);
  const QWidget* outer = std::exchange(beingPlaced, &window);
  window.setProperty(kAskedSize, client.size());
  if (margins) {
    window.resize(client.size());
    // A move places the frame, even before the window manager has made one.
    window.move(client.topLeft() - QPoint(margins->left(), margins->top()));
  } else {
    window.setGeometry(client);
  }
  beingPlaced = outer;
}

// Holds the frame wanted for a window the window manager has not framed yet, and places the window
// again once its margins are known (a frameless window manager gives none: it is then dropped).
class PendingFrame : public QObject {
public:
  PendingFrame(QWidget& window, const QRect& wantedFrame, const QMargins& guessed)
      : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("pendingFramePlace"));
    Want(wantedFrame, guessed);
    window.installEventFilter(this);
  }
  static PendingFrame* Of(const QWidget& window) {
    return window.findChild<PendingFrame*>(QStringLiteral("pendingFramePlace"), Qt::FindDirectChildrenOnly);
  }
  void Want(const QRect& wantedFrame, const QMargins& guessed) {
    wanted_ = wantedFrame;
    guessed_ = guessed;
    placed_ = window_.geometry();
  }
  // The frame wanted, while the window is where it was put for it.
  std::optional<QRect> Wanted() const {
    if (window_.geometry() != placed_) return std::nullopt;
    return wanted_;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_) {
      if (event->type() == QEvent::Show && !watchingHandle_ && window_.windowHandle()) {
        window_.windowHandle()->installEventFilter(this);
        watchingHandle_ = true;
        QTimer::singleShot(3000, this, Guarded([this] { deleteLater(); }));
      }
      if (event->type() == QEvent::Move || event->type() == QEvent::Resize) Check();
    } else if (event->type() == QEvent::Expose) {
      Check();
    }
    return false;
  }

private:
  void Check() {
    const QMargins margins = FramedMargins(window_);
    if (margins.isNull() || done_) return;
    done_ = true;
    MarginsSeen().insert(window_.windowType(), margins);
    if (margins != guessed_) PutFrame(window_, wanted_, margins);
    deleteLater();
  }

  QWidget& window_;
  QRect wanted_;
  QMargins guessed_;
  QRect placed_;
  bool watchingHandle_ = false;
  bool done_ = false;
};

}  // namespace

FrameRoom RoomOf(const QWidget& window) { return RoomOf(window, MarginsOf(window).value_or(QMargins())); }

void PlaceFrame(QWidget& window, const QRect& wantedFrame) {
  const bool framed = !FramedMargins(window).isNull();
  const std::optional<QMargins> margins = MarginsOf(window);
  PutFrame(window, wantedFrame, margins);
  // A place that is the client area's own waits for no frame.
  if (!margins) return;
  PendingFrame* pending = PendingFrame::Of(window);
  if (framed) {
    if (pending) pending->deleteLater();
  } else if (pending) {
    pending->Want(wantedFrame, *margins);
  } else {
    new PendingFrame(window, wantedFrame, *margins);
  }
}

bool ResizedByProgram(QWidget& window, const QSize& oldSize, const QSize& size) {
  // Sent while PlaceFrame resizes or moves the window.
  if (beingPlaced == &window) return true;
  const auto near = [](const QSize& a, const QSize& b) {
    return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
  };
  if (oldSize.isValid() && near(oldSize, size)) return true;
  const QVariant asked = window.property(kAskedSize);
  if (!asked.isValid() || !near(asked.toSize(), size)) return false;
  window.setProperty(kAskedSize, QVariant());
  return true;
}

QRect FramePlace(const QWidget& window) {
  if (!FrameExtentsKnown()) return window.geometry();
  if (const PendingFrame* pending = window.isVisible() ? nullptr : PendingFrame::Of(window))
    if (const std::optional<QRect> wanted = pending->Wanted()) return KeptInRoom(*wanted, RoomOf(window));
  return window.frameGeometry();
}

}  // namespace movinta::editor
