/*
 * Picks the parent for a modal window, trying in order a visible modal window, the visible active
 * window, the top-level window of preferred, and the first visible top-level of type Qt::Window;
 * without a QApplication it returns preferred as is.
 */
#include "platform/window_owner/window_owner.h"

#include <QApplication>
#include <QWidget>

namespace movinta::platform {

QWidget* ModalOwner(QWidget* preferred) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return preferred;
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  if (preferred) return preferred->window();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowType() == Qt::Window) return window;
  return nullptr;
}

}  // namespace movinta::platform
