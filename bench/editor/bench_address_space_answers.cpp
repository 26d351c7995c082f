// An add-in for bench_address_space: stands in for the user at the editor's screen. Each message
// box's text is added to the file $MOVINTA_BENCH_TOLD as one line, then the box is answered with
// its default button; the Open dialog is given the path written in $MOVINTA_BENCH_OPEN and its Open
// button pressed. It makes no menus.
#include "bench/common/answering_addin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace movinta::addin;

class UserAnswers : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (auto* box = qobject_cast<QMessageBox*>(watched)) {
      QFile told(qEnvironmentVariable("MOVINTA_BENCH_TOLD"));
      if (told.open(QIODevice::Append | QIODevice::WriteOnly))
        told.write(box->text().simplified().toUtf8() + '\n');
      QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
        if (!box) return;
        QAbstractButton* answer = box->defaultButton() ? box->defaultButton() : box->escapeButton();
        if (answer)
          answer->click();
        else
          box->reject();
      });
      return false;
    }
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog && dialog->isWindow() && dialog->objectName() == QStringLiteral("PTFrmOpenDlg")) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("FileNameEdt"));
      auto* open = dialog->findChild<QPushButton*>(QStringLiteral("OpenBtn"));
      QFile path(qEnvironmentVariable("MOVINTA_BENCH_OPEN"));
      if (name && open && path.open(QIODevice::ReadOnly)) {
        const QString file = QString::fromUtf8(path.readAll()).trimmed();
        QTimer::singleShot(0, open, [name, open, file] {
          name->setText(file);
          open->click();
        });
      } else {
        QTimer::singleShot(0, dialog, &QDialog::reject);
      }
    }
    return false;
  }
};

}  // namespace

class BenchAddressSpaceAnswers : public bench::AnsweringAddIn {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID MOVINTA_ADDIN_IID)
  Q_INTERFACES(movinta::addin::IAddIn)

public:
  BenchAddressSpaceAnswers()
      : AnsweringAddIn(answers_, QStringLiteral("bench_address_space answers"),
                       QStringLiteral("Answers message boxes and the Open dialog for bench_address_space.")) {}

private:
  UserAnswers answers_;
};

#include "bench_address_space_answers.moc"
