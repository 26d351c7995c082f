/*
 * Drops on the program's own windows wait while any DragScope is alive. AfterDrop either queues
 * the work or posts it straight to the event loop. The last DragScope to end posts everything
 * queued. Each posted item runs through RunWhenFree, which retries every 50 ms while the predicate
 * from SetDropsWaitWhile reports busy. ModalOwner picks the parent for a dialog.
 */
#include "platform/modal_windows/modal_windows.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

namespace movinta::platform {

namespace {

// The number of DragScope objects alive, which counts nested drags; queued work is released only
// when this falls back to 0.
int g_drags = 0;

struct Waiting {
  QPointer<QObject> Context;
  std::function<void()> Work;
};
// A function-local static, so the list is built on its first use.
std::vector<Waiting>& WaitingForDrag() {
  static std::vector<Waiting> waiting;
  return waiting;
}

std::function<bool()>& DropsWaitWhile() {
  static std::function<bool()> busy;
  return busy;
}

// How often a drop waiting for busy work looks again.
constexpr int kBusyRetryMs = 50;

// The retry timer is bound to context, so when context is destroyed the pending work is dropped
// instead of run.
void RunWhenFree(QObject* context, std::function<void()> work) {
  if (const std::function<bool()>& busy = DropsWaitWhile(); busy && busy()) {
    QTimer::singleShot(kBusyRetryMs, context, [context, work = std::move(work)]() mutable {
      RunWhenFree(context, std::move(work));
    });
    return;
  }
  work();
}

// A queued invocation defers the work until control is back in the event loop, even when AfterDrop
// was called from inside the drop handler itself.
void Post(QObject* context, std::function<void()> work) {
  QMetaObject::invokeMethod(
      context, [context, work = std::move(work)]() mutable { RunWhenFree(context, std::move(work)); },
      Qt::QueuedConnection);
}

}  // namespace

// Without a QApplication there are no widgets to inspect, so preferred is returned unchanged.
QWidget* ModalOwner(QWidget* preferred) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return preferred;
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  if (preferred) return preferred->window();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowType() == Qt::Window) return window;
  return nullptr;
}

DragScope::DragScope() { ++g_drags; }

DragScope::~DragScope() {
  // Only the outermost scope releases the queue. The exchange leaves an empty list behind before
  // anything is posted, and entries whose context has gone are skipped by the QPointer check.
  if (--g_drags > 0) return;
  // From the event loop, not from the drag source's handler that is ending the drag.
  for (Waiting& w : std::exchange(WaitingForDrag(), {}))
    if (w.Context) Post(w.Context, std::move(w.Work));
}

void AfterDrop(QObject* context, std::function<void()> work) {
  if (!context) return;
  if (g_drags > 0)
    WaitingForDrag().push_back({context, std::move(work)});
  else
    Post(context, std::move(work));
}

void SetDropsWaitWhile(std::function<bool()> busy) { DropsWaitWhile() = std::move(busy); }

}  // namespace movinta::platform
