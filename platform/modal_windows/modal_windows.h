// Modal windows and the desktop's compositor. A compositor keeps a window above the one it is
// transient for and hands it the keyboard; a window transient for none may open below the
// program's other windows (Wayland has no raise), so every message box and dialog is made with its
// owner as parent. A question asked while a drag is still held (inside the drop) takes no keys
// until it is clicked, so a drop asks once it has ended.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace movinta::platform {

// The owner of a modal window about to show: the modal window up now (a question asked from a
// dialog belongs to that dialog), else the program's active window (the tool window the user works
// in), else the window of preferred, else the program's first visible main window; null only
// while the program shows no window.
QWidget* ModalOwner(QWidget* preferred = nullptr);

// Marks a drag that this program runs (around QDrag::exec): drops on its own windows wait for it.
class DragScope {
public:
  DragScope();
  ~DragScope();
  DragScope(const DragScope&) = delete;
  DragScope& operator=(const DragScope&) = delete;
};

// Runs work from the event loop once the drop being handled has ended: after the drop event has
// returned and, when the drag is the program's own, after that drag has ended; and, while the
// program says it is busy (SetDropsWaitWhile), once that has ended too. Nothing runs when context
// is gone by then.
void AfterDrop(QObject* context, std::function<void()> work);

// What makes the work of a drop wait: long work that handles events while it runs (a drop is
// delivered then) and whose documents the drop's work would change under it.
void SetDropsWaitWhile(std::function<bool()> busy);

}  // namespace movinta::platform
