// An add-in for bench_window: answers the Save As Flash dialog as a user would, typing the movie's
// name ($MOVINTA_BENCH_FLASH_MOVIE) and pressing its button, and closes the HTML snippet window
// that follows, so that a script can run the command. It makes no menus.
#include "bench/common/answering_addin.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace movinta::addin;

class DialogAnswers : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow()) return false;
    if (dialog->windowTitle() == QStringLiteral("Export to Macromedia Flash")) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("FileNameEdt"));
      auto* save = dialog->findChild<QPushButton*>(QStringLiteral("OpenBtn"));
      if (name && save)
        QTimer::singleShot(0, save, [name, save] {
          name->setText(qEnvironmentVariable("MOVINTA_BENCH_FLASH_MOVIE"));
          save->click();
        });
    } else if (dialog->objectName() == QStringLiteral("SWFHTMLFrm")) {
      QTimer::singleShot(0, dialog, &QDialog::accept);
    }
    return false;
  }
};

}  // namespace

class BenchWindowAnswers : public bench::AnsweringAddIn {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID MOVINTA_ADDIN_IID)
  Q_INTERFACES(movinta::addin::IAddIn)

public:
  BenchWindowAnswers()
      : AnsweringAddIn(answers_, QStringLiteral("bench_window answers"),
                       QStringLiteral("Answers the Save As Flash dialog for bench_window.")) {}

private:
  DialogAnswers answers_;
};

#include "bench_window_answers.moc"
