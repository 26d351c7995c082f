/*
 * Shared pieces of the dialog components: a replaceable routine that shows a Qt message box and
 * maps its answer onto mbOK, mbYes or mbNo; a guard that stops Execute from re-entering; the
 * saving and restoring of a form's size and window state; little-endian integer helpers for a
 * QIODevice; and a scope that shows a wait cursor. Geometry goes into a form through
 * ApplyFormGeometry before it runs and comes back through ReadFormGeometry after it closes.
 * SaveFormState and LoadFormState carry the same three fields through a stream, in one fixed
 * order.
 */
#include "controls/shell/dialogs/ptdialog.h"

#include <QApplication>
#include <QIODevice>
#include <QMessageBox>
#include <QWidget>

#include "controls/shell/shell_controls.h"
#include "platform/modal_windows/modal_windows.h"

namespace ptshell {

// The routine is a function-local static returned by reference, so a caller can replace it or
// clear it, and DialogMessage picks up the change on its next call.
TDialogMessageRoutine& DialogMessageRoutine() {
  static TDialogMessageRoutine routine = [](QWidget* parent, const QString& caption, const QString& text, int type,
                                            int buttons) {
    // Types 0, 1 and 2 give Warning, Critical and Information; any other value, 3 included, gives
    // a Question icon.
    const QMessageBox::Icon icon = type == 0   ? QMessageBox::Warning
                                   : type == 1 ? QMessageBox::Critical
                                   : type == 2 ? QMessageBox::Information
                                               : QMessageBox::Question;
    // Only mbsYesNo shows Yes and No; any other buttons value shows a single OK.
    QMessageBox box(icon, caption, text,
                    buttons == mbsYesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    movinta::platform::ModalOwner(parent));
    const int answer = box.exec();
    if (buttons != mbsYesNo) return mbOK;
    // A yes/no box closed any way other than Yes, for example with Escape, counts as mbNo.
    return answer == QMessageBox::Yes ? mbYes : mbNo;
  };
  return routine;
}

int DialogMessage(QWidget* parent, const QString& caption, const QString& text, int type, int buttons) {
  auto& routine = DialogMessageRoutine();
  // With the routine cleared nothing is shown, and the answer is the negative one: mbNo for a
  // question, mbOK otherwise.
  if (!routine) return buttons == mbsYesNo ? mbNo : mbOK;
  return routine(parent, caption, text, type, buttons);
}

bool TPTDialog::Execute() {
  if (ExecutingValue) throw EPTDialogError((ClassName() + QStringLiteral(" already executing")).toStdString());
  ExecutingValue = true;
  // The guard's destructor clears the flag on a normal return and also when DoExecute throws, so
  // the dialog can be run again after an exception.
  struct Clear {
    bool& Flag;
    ~Clear() { Flag = false; }
  } clear{ExecutingValue};
  return DoExecute();
}

void TPTDialog::DoInitialized() {
  if (OnInitialized) OnInitialized(this);
}

void TPTDialog::ApplyFormGeometry(QWidget* form) const {
  QSize size = form->size();
  // A stored size of zero or less keeps the form's current width or height, and wsNormal leaves
  // the window state as it is.
  if (FormWidth > 0) size.setWidth(FormWidth);
  if (FormHeight > 0) size.setHeight(FormHeight);
  form->resize(size);
  if (FormWindowState == wsMaximized)
    form->setWindowState(Qt::WindowMaximized);
  else if (FormWindowState == wsMinimized)
    form->setWindowState(Qt::WindowMinimized);
}

void TPTDialog::ReadFormGeometry(QWidget* form) {
  // The restored rectangle, so that a maximised form keeps its normal size.
  const bool special = form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
  const QRect normal = special && form->normalGeometry().isValid() ? form->normalGeometry() : form->geometry();
  FormWidth = normal.width();
  FormHeight = normal.height();
  const Qt::WindowStates s = form->windowState();
  // Maximised wins over minimised; a full-screen state on its own is stored as wsNormal.
  FormWindowState = s & Qt::WindowMaximized ? wsMaximized : s & Qt::WindowMinimized ? wsMinimized : wsNormal;
}

void TPTDialog::SaveFormState(QIODevice& stream) const {
  // The layout is 4 bytes of width, 4 of height and 1 of state, and LoadFormState reads them back
  // in that order.
  WriteI32(stream, FormWidth);
  WriteI32(stream, FormHeight);
  WriteU8(stream, FormWindowState);
}

void TPTDialog::LoadFormState(QIODevice& stream) {
  int32_t w, h;
  uint8_t s;
  // Nothing is assigned until all three reads succeed, so a short stream leaves the stored state
  // as it was.
  if (!ReadI32(stream, w) || !ReadI32(stream, h) || !ReadU8(stream, s)) return;
  FormWidth = w;
  FormHeight = h;
  // A state byte above wsMaximized's value falls back to wsNormal.
  FormWindowState = s <= wsMaximized ? static_cast<TWindowState>(s) : wsNormal;
}

void WriteI32(QIODevice& stream, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  // The least significant byte goes first: -2 is 0xFFFFFFFE and is written as FE FF FF FF.
  const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
  stream.write(bytes, 4);
}

void WriteU8(QIODevice& stream, uint8_t value) {
  const char b = static_cast<char>(value);
  stream.write(&b, 1);
}

bool ReadI32(QIODevice& stream, int32_t& value) {
  unsigned char b[4];
  if (stream.read(reinterpret_cast<char*>(b), 4) != 4) return false;
  value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

bool ReadU8(QIODevice& stream, uint8_t& value) {
  char b;
  if (stream.read(&b, 1) != 1) return false;
  value = static_cast<uint8_t>(b);
  return true;
}

TWaitCursorScope::TWaitCursorScope() {
  // Only a QApplication has cursors; Active is set only when a cursor was pushed, so the
  // destructor pops exactly what this scope pushed.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Active = true;
  }
}

TWaitCursorScope::~TWaitCursorScope() {
  if (Active) QApplication::restoreOverrideCursor();
}

void TWaitCursorScope::Normal() {
  // This swaps the pushed cursor for an arrow without popping it; the destructor still pops it.
  if (Active) QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

}  // namespace ptshell
