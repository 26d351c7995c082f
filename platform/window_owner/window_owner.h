// The window a modal window belongs to. A compositor keeps a window above the one it is transient
// for and hands it the keyboard; a window transient for none may open below the program's other
// windows (Wayland has no raise). Every message box and dialog is made with its owner as parent.
#pragma once

class QWidget;

namespace movinta::platform {

// The owner of a modal window about to show: the modal window up now (a question asked from a
// dialog belongs to that dialog), else the program's active window (the tool window the user works
// in), else the window of preferred, else the program's first visible main window; null only
// while the program shows no window.
QWidget* ModalOwner(QWidget* preferred = nullptr);

}  // namespace movinta::platform
