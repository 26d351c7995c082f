/*
 * Builds the default shell hooks and keeps them in one process-wide ShellServices, which
 * ResetShellServices restores. The hooks open a target with the desktop's handler, launch detached
 * programs, and ask, warn or inform through message boxes parented by ModalOwner. RunTransfer goes
 * through the transfer hook when one is set. The default hook runs the work on a worker thread
 * while the GUI thread spins a local event loop, showing a cancellable progress window after 400
 * ms.
 */
#include "platform/shellnamespace/shell_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include "platform/shellnamespace/user_folders.h"
#include "platform/modal_windows/modal_windows.h"

#include <atomic>
#include <thread>

namespace shellns {

namespace {

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

ShellServices Defaults() {
  ShellServices s;
  s.open = [](const std::string& target) {
    const QUrl url = !target.empty() && target.front() == '/'
                         ? QUrl::fromEncoded(QByteArray::fromStdString("file://" + PercentEncode(target)))
                         : QUrl(QString::fromStdString(target));
    return QDesktopServices::openUrl(url);
  };
  s.launch = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
  s.confirm = [](QWidget* owner, const QString& text) {
    // With no widgets nobody can be asked, so the answer is No.
    if (!HaveWidgets()) return false;
    return QMessageBox::question(movinta::platform::ModalOwner(owner), QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  };
  s.error = [](QWidget* owner, const QString& text) {
    if (HaveWidgets()) QMessageBox::warning(movinta::platform::ModalOwner(owner), QString(), text);
    else qWarning("%s", qPrintable(text));
  };
  s.properties = [](QWidget* owner, const QString& text) {
    if (HaveWidgets()) QMessageBox::information(movinta::platform::ModalOwner(owner), QString(), text);
  };
  s.transfer = [](QWidget* owner, const QString& text, const std::function<HRESULT(TransferProgress&)>& work) {
    TransferProgress progress;
    // Without widgets the work runs on the calling thread and no window appears.
    if (!HaveWidgets()) return work(progress);
    std::atomic<bool> done{false};
    HRESULT result = S_OK;
    // The worker captures locals by reference; the join before returning keeps them alive until it
    // finishes.
    std::thread worker([&] {
      result = work(progress);
      done = true;
    });
    // The window comes up only for a transfer that takes a while; the GUI
    // thread keeps serving events meanwhile.
    QProgressDialog window(text, QStringLiteral("Cancel"), 0, 0, movinta::platform::ModalOwner(owner));
    window.setObjectName(QStringLiteral("TransferProgress"));
    window.setWindowModality(Qt::ApplicationModal);
    // A range of 0 to 0 makes a busy indicator. Showing is left to the tick, and with auto-close
    // and auto-reset off the window never closes on its own.
    window.setMinimumDuration(0);
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.hide();
    QObject::connect(&window, &QProgressDialog::canceled, [&progress] { progress.Cancel = true; });
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    // Every 30 ms this passes a cancel on to the worker through progress.Cancel, quits the loop
    // once the work is done, shows the window after 400 ms and updates the byte count.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (window.wasCanceled()) progress.Cancel = true;
      if (done) {
        loop.quit();
        return;
      }
      if (!window.isVisible() && clock.elapsed() >= 400) window.show();
      window.setLabelText(text + QLatin1Char('\n') + QLocale().formattedDataSize(static_cast<qint64>(progress.BytesDone)));
    });
    tick.start(30);
    // Work that finished before the loop starts skips exec, since no tick would be needed to quit
    // it.
    if (!done) loop.exec();
    worker.join();
    return result;
  };
  return s;
}

}  // namespace

ShellServices& Services() {
  static ShellServices services = Defaults();
  return services;
}

void ResetShellServices() { Services() = Defaults(); }

HRESULT RunTransfer(QWidget* owner, const QString& text, const std::function<HRESULT(TransferProgress&)>& work) {
  // With the hook cleared, the work runs inline with a fresh progress and no window.
  if (const auto& hook = Services().transfer) return hook(owner, text, work);
  TransferProgress progress;
  return work(progress);
}

}  // namespace shellns
