// The program's main block: the splash, the main window, the image browser and the frame
// inspector created in that order, the automation server, and the message loop.
#include "automation/automation_server.h"
#include "automation/dbus_front.h"
#include "automation/wiring/editor_automation.h"
#include "editor/command_line.h"
#include "editor/file_dialogs.h"
#include "editor/splash_screen.h"
#include "editor/tool_windows.h"
#include "editor/event_loop/guarded.h"
#include "editor/main_window.h"
#include "gif/address_space.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Every undo step that keeps a snapshot holds its file open, as the working copy is, so that a temp
// cleaner cannot take it: a few documents with a full history pass the 1024 descriptors a desktop
// session gives a process by default. The hard limit is the session's own ceiling; past 65536 nothing
// here would use more.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? rlim_t{65536} : std::min<rlim_t>(limit.rlim_max, 65536);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace movinta::editor;
  RaiseOpenFileLimit();
  // Before any thread: under an address-space limit the C library's reservations would fill it.
  gif::FitToAddressSpaceLimit();
  {
    // Registering the bus service needs no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString registration = ParseCommandLine(arguments).AutomationSwitch;
    if (registration == QLatin1String("REGSERVER") || registration == QLatin1String("UNREGSERVER")) {
      QCoreApplication core(argc, argv);
      return movinta::automation::RunRegistrationSwitch(registration, QCoreApplication::applicationFilePath());
    }
  }
  // Without a display Qt would abort with a message about platform plugins; say what to do instead.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "Movinta6 needs a display. Run it on a desktop, or headless as\n"
                 "  xvfb-run -a %s [file.gif]\n",
                 argv[0]);
    return 1;
  }

  TMovintaApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Larkspur Software"));
  // Also the class of the windows on X11 (WM_CLASS), which the desktop entry's StartupWMClass repeats.
  QApplication::setApplicationName(QStringLiteral("GIF Movinta"));
  QApplication::setApplicationDisplayName(QStringLiteral("Larkspur GIF Movinta 6.0"));
  // The icon the desktop entry names, built in so that the build tree's program shows it too.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.larkspur.Movinta.png")));
  // Ties the windows to the desktop entry, which is named for the bus name.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(movinta::automation::kServiceName));
  InstallShellErrorHandler();
  const CommandLine commandLine = ParseCommandLine(QApplication::arguments().mid(1));

  std::unique_ptr<TSplashScreen> splash;
  if (!commandLine.NoSplash) {
    splash = std::make_unique<TSplashScreen>(QString::fromLatin1(kResourceLibrary));
    if (commandLine.SplashWaits()) {
      splash->exec();
    } else {
      splash->show();
      QApplication::processEvents();
    }
  }

  auto* main = new TfrmMain;
  main->setAttribute(Qt::WA_DeleteOnClose);
  the_frmMain = main;
  the_frmThumbWin = new TfrmThumbWin(main);
  the_frmThumbWin->PlaceBelow(*main);
  main->SetCommandLineFile(commandLine.FileName);
  main->SetWelcomeOnStartup(commandLine.AutomationSwitch.isEmpty());
  std::unique_ptr<movinta::wiring::TEditorAutomation> automation;
  try {
    automation = std::make_unique<movinta::wiring::TEditorAutomation>(*main);
  } catch (const std::exception&) {
    ShowMessage(QStringLiteral("GIFMovintaApplication automation object could not be created!"), MessageType::Warning,
                kOk);
  }
  if (automation) automation->Publish();
  main->show();
  splash.reset();
  const QPointer<TfrmMain> window(main);
  const int code = app.exec();
  // A quit that leaves the window open would leave the working image and its playback to static
  // destruction; they go here, with the automation server that reaches the window first.
  automation.reset();
  delete window.data();
  return code;
}
