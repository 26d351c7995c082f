#include "editor/forms/window_places.h"

#include "editor/event_loop/guarded.h"

#include <QEvent>
#include <QGuiApplication>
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
#include <cstdlib>
#include <optional>
#include <utility>

namespace movinta::editor {

QRect ScreensArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableVirtualGeometry() : QRect(0, 0, 640, 480);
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
// window of its type.
QMargins MarginsOf(const QWidget& window) {
  const QMargins margins = FramedMargins(window);
  return margins.isNull() ? MarginsSeen().value(window.windowType()) : margins;
}

// At a fractional scale the frame's margins come rounded to whole device-independent pixels, which
// may leave a device pixel of a border off the screen: the frame is kept one pixel in from the
// edges then. The window itself takes no size below what its contents need, which may be more
// than kSmallestWindow.
FrameRoom RoomOf(const QWidget& window, const QMargins& margins) {
  const qreal ratio = window.devicePixelRatioF();
  QRect area = ScreensArea();
  if (ratio != std::floor(ratio)) area = area.marginsRemoved(QMargins(1, 1, 1, 1));
  // What the contents need follows the width the window has now (toolbars wrap on a narrow
  // window), so a layout still waiting for the event loop is brought up to date first.
  if (QLayout* layout = window.layout()) layout->activate();
  const QSize needed = QLayout::closestAcceptableSize(&window, QSize(0, 0)).grownBy(margins);
  return {area, needed.expandedTo(kSmallestWindow).boundedTo(area.size())};
}

// The client size PlaceFrame last asked for, until the window manager's answer to it arrives.
constexpr const char* kAskedSize = "movintaAskedClientSize";

// Resizes and moves the window so that a frame of those margins is at wantedFrame on its area.
void PutFrame(QWidget& window, const QRect& wantedFrame, const QMargins& margins) {
  const FrameRoom room = RoomOf(window, margins);
  const QRect client = ClientPlace(wantedFrame, margins, room.Area, room.Smallest);
  const QWidget* outer = std::exchange(beingPlaced, &window);
  window.setProperty(kAskedSize, client.size());
  window.resize(client.size());
  // A move places the frame, even before the window manager has made one.
  window.move(client.topLeft() - QPoint(margins.left(), margins.top()));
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

FrameRoom RoomOf(const QWidget& window) { return RoomOf(window, MarginsOf(window)); }

void PlaceFrame(QWidget& window, const QRect& wantedFrame) {
  const bool framed = !FramedMargins(window).isNull();
  const QMargins margins = MarginsOf(window);
  PutFrame(window, wantedFrame, margins);
  PendingFrame* pending = PendingFrame::Of(window);
  if (framed) {
    if (pending) pending->deleteLater();
  } else if (pending) {
    pending->Want(wantedFrame, margins);
  } else {
    new PendingFrame(window, wantedFrame, margins);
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
  if (const PendingFrame* pending = window.isVisible() ? nullptr : PendingFrame::Of(window))
    if (const std::optional<QRect> wanted = pending->Wanted()) {
      const FrameRoom room = RoomOf(window);
      return KeptOnScreens(*wanted, room.Area, room.Smallest);
    }
  return window.frameGeometry();
}

}  // namespace movinta::editor
