/*
 * Qt-backed versions of the editor's services: message boxes, the save dialog, status-bar
 * progress, the clipboard and opening files or URLs through the desktop. Message boxes and the
 * save dialog are parented to platform::ModalOwner of the stored parent. Opening goes through
 * UrlOpener, which uses the desktop handler unless SetUrlOpener has installed another;
 * RunShellFile and RunShellUrl tell the user of a failure through ShowMessage.
 */
#include "editor/qt_services.h"

#include "editor/model/string_tables.h"
#include "platform/modal_windows/modal_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <vector>

namespace movinta::editor {

namespace {
// A value outside the four cases gets no icon.
QMessageBox::Icon IconFor(MessageType type) {
  switch (type) {
    case MessageType::Warning: return QMessageBox::Warning;
    case MessageType::Error: return QMessageBox::Critical;
    case MessageType::Information: return QMessageBox::Information;
    case MessageType::Confirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

struct ButtonMap {
  MessageResult result;
  QMessageBox::StandardButton button;
};
// RunBox adds buttons and hands out captions in this order, whatever order the caller names them
// in. Example: for Yes and No with captions Keep and Drop, Yes shows Keep and No shows Drop.
constexpr ButtonMap kButtons[] = {
    {mrYes, QMessageBox::Yes},     {mrNo, QMessageBox::No},         {mrOk, QMessageBox::Ok},
    {mrCancel, QMessageBox::Cancel}, {mrAbort, QMessageBox::Abort}, {mrRetry, QMessageBox::Retry},
    {mrIgnore, QMessageBox::Ignore}, {mrAll, QMessageBox::YesToAll},
};

// With checked, the box carries a check box with checkCaption, and checked takes its state as the
// box closes: the box owns the check box and takes it along when it goes.
int RunBox(QWidget* parent, const QString& text, MessageType type, ButtonSet buttons, const QStringList& captions,
           const QString& checkCaption = QString(), bool* checked = nullptr) {
  // The box lives on the stack: exec runs a modal loop, and the box goes when RunBox returns,
  // taking its buttons and check box with it.
  QMessageBox box(IconFor(type), QStringLiteral("GIF Movinta"), text, QMessageBox::NoButton, parent);
  std::vector<std::pair<QAbstractButton*, MessageResult>> made;
  int captionIndex = 0;
  for (const ButtonMap& b : kButtons) {
    // Results not in buttons get no button.
    if (!(buttons & Button(b.result))) continue;
    QPushButton* button = box.addButton(b.button);
    if (captionIndex < captions.size()) button->setText(captions[captionIndex++]);
    made.emplace_back(button, b.result);
  }
  // An empty set still shows an Ok button, so the box can be closed.
  if (made.empty()) made.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
  // Escape then counts as Cancel; without Cancel in the set, Escape is left to QMessageBox.
  if (buttons & Button(mrCancel)) box.setEscapeButton(box.button(QMessageBox::Cancel));
  if (checked) box.setCheckBox(new QCheckBox(checkCaption, &box));
  box.exec();
  // Read after exec and before the box and its check box are destroyed.
  if (checked) *checked = box.checkBox() && box.checkBox()->isChecked();
  for (const auto& [button, result] : made)
    if (box.clickedButton() == button) return result;
  // Reached when no listed button was clicked, as when the box is closed otherwise: Cancel if it
  // was offered, else the first button made.
  return (buttons & Button(mrCancel)) ? mrCancel : made.front().second;
}
}  // namespace

int QtMessageRoutine::Show(const QString& text, MessageType type, ButtonSet buttons) {
  return RunBox(platform::ModalOwner(parent_), text, type, buttons, {});
}

int QtMessageRoutine::ShowWithCheck(const QString& text, MessageType type, ButtonSet buttons,
                                    const QString& checkCaption, const QStringList& buttonCaptions, bool& checked) {
  return RunBox(platform::ModalOwner(parent_), text, type, buttons, buttonCaptions, checkCaption, &checked);
}

void QtMessageRoutine::Beep() { QApplication::beep(); }

std::optional<QString> QtFileChooser::ChooseSaveName(const QString& initialName, const QString& initialFolder,
                                                     const QString& defaultExtension) {
  QFileDialog dialog(platform::ModalOwner(parent_), QStringLiteral("Save As"), initialFolder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // QFileDialog appends this suffix to a typed name that has none.
  dialog.setDefaultSuffix(defaultExtension);
  dialog.setNameFilters({QStringLiteral("GIF Image (*.gif)"), QStringLiteral("All files (*)")});
  if (!initialName.isEmpty()) dialog.selectFile(initialName);
  // Cancel, or an accepted dialog with no file, gives nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

void StatusBarProgress::Progress(int stage, int percent, const QString& message) {
  // Stage 0 resets and shows the bar with message, stage 1 sets percent, and any other stage hides
  // it and clears the text; without a bar each call is ignored.
  if (!bar_) return;
  if (stage == 0) {
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->show();
    if (text_) text_->setText(message);
  } else if (stage == 1) {
    bar_->setValue(percent);
  } else {
    bar_->hide();
    if (text_) text_->clear();
  }
}

void StatusBarProgress::SetBusy(bool busy) {
  // Override cursors need a QApplication, so under a plain QCoreApplication this does nothing. Qt
  // stacks override cursors, so each busy call needs a matching non-busy one.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtClipboard::SetData(const QString& mimeType, const QByteArray& data) {
  auto* mime = new QMimeData;
  mime->setData(mimeType, data);
  // The clipboard takes ownership of mime.
  QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray QtClipboard::Data(const QString& mimeType) const {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  // An empty array when the clipboard holds nothing or nothing of this type.
  return mime ? mime->data(mimeType) : QByteArray();
}

bool QtClipboard::HasFormat(const QString& mimeType) const {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime && mime->hasFormat(mimeType);
}

namespace {
class DesktopUrlOpener : public IUrlOpener {
public:
  bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};
IUrlOpener* g_urlOpener = nullptr;
}  // namespace

IUrlOpener& UrlOpener() {
  // Built on first use; serves whenever no other opener is installed.
  static DesktopUrlOpener desktop;
  return g_urlOpener ? *g_urlOpener : desktop;
}

// Returns the opener it replaces, so a caller can put it back; nullptr brings back the desktop
// opener.
IUrlOpener* SetUrlOpener(IUrlOpener* opener) {
  IUrlOpener* previous = g_urlOpener;
  g_urlOpener = opener;
  return previous;
}

bool RunShellFile(const QString& target) {
  // A relative name is resolved against the current directory and taken as a local file, so
  // report.txt becomes a file URL in that directory.
  return RunShellUrl(QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile));
}

bool RunShellUrl(const QUrl& url) {
  // The desktop's opener answers yes for a file that is not there and fails later, unseen.
  const bool missing = url.isLocalFile() && !QFileInfo::exists(url.toLocalFile());
  // A missing local file skips the opener and goes straight to the message.
  if (!missing && UrlOpener().Open(url)) return true;
  ShowMessage(Tr(texts::kCouldNotLoadClient), MessageType::Information, kOk);
  return false;
}

}  // namespace movinta::editor
