#include "platform/modal_windows/modal_windows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace movinta::platform {

namespace {

int g_drags = 0;

struct Waiting {
  QPointer<QObject> Context;
  std::function<void()> Work;
};
std::vector<Waiting>& WaitingForDrag() {
  static std::vector<Waiting> waiting;
  return waiting;
}

void Post(QObject* context, std::function<void()> work) {
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace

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

}  // namespace movinta::platform
