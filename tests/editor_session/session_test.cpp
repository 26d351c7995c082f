// The editor's windows as a desktop session holds them, on whatever platform the test runs on
// (offscreen, and a Wayland compositor in the second run of the tests).
#include "tests/editor_app/app_fixture.h"
#include "automation/wiring/main_window_host.h"
#include "controls/shell/dialogs/ptfolderbrowsedlg.h"
#include "controls/shell/shell_controls.h"
#include "editor/frame_strip.h"
#include "editor/model/edit_dialogs.h"
#include "editor/model/registry.h"
#include "editor/model/working_image.h"
#include "platform/modal_windows/modal_windows.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <optional>

namespace movinta::editor {
namespace {

[[maybe_unused]] auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

QList<QWidget*> Tools() { return {the_frmThumbWin, the_frmFloat}; }

bool OnScreen(const QWidget* window) {
  return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

class SessionTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (main_) Exit([](TfrmMain& main) { main.close(); });
  }

  // The main block's start: the main window with its inspector, then the image browser, shown,
  // until the tool windows the settings ask for are on the screen.
  // services: the window's own message boxes and file dialogs, as in the program.
  TfrmMain& Start(bool services = false) {
    MainWindowOptions options;
    options.InstallServices = services;
    options.ResourceLibrary = testing::BuiltResourceLibrary();
    main_ = new TfrmMain(options);
    main_->setAttribute(Qt::WA_DeleteOnClose);
    the_frmMain = main_.data();
    the_frmThumbWin = new TfrmThumbWin(main_.data());
    the_frmThumbWin->PlaceBelow(*main_);
    main_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.data(), 20000));
    const bool browser = ReadSettingInt(QStringLiteral("ThumbNails"), QStringLiteral("Visible"), 1) != 0;
    const bool inspector = ReadSettingInt(QStringLiteral("FormPos\\Inspector"), QStringLiteral("Visible"), 1) != 0;
    const bool settled = QTest::qWaitFor(
        [&] { return OnScreen(the_frmThumbWin) == browser && OnScreen(the_frmFloat) == inspector; }, 20000);
    EXPECT_TRUE(settled) << "the tool windows the settings ask for are not on the screen";
    return *main_;
  }

  // Ends the program by one of its roads, from the event loop as a click or a script's call does,
  // and runs the loop until the main window is gone. Once the main window has closed, a platform
  // may close its tool windows itself (Wayland's does): so do they here, whatever the platform.
  void Exit(const std::function<void(TfrmMain&)>& road) {
    QEventLoop loop;
    QObject::connect(main_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    bool closed = false;
    QTimer::singleShot(0, main_.data(), [this, &road, &closed] {
      road(*main_);
      closed = !main_->isVisible();
      if (closed)
        for (QWidget* tool : Tools())
          if (tool) tool->close();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(closed) << "the main window did not close";
    ASSERT_TRUE(main_.isNull()) << "the main window was not destroyed";
  }

  testing::ScopedSettingsDir settingsDir_;
  testing::RecordingMessages messages_;
  QPointer<TfrmMain> main_;
};

// A tool window's state is what the user left at exit, whatever the platform does to it then.
TEST_F(SessionTest, TheToolWindowsComeBackAsTheUserLeftThemAfterEveryExit) {
  struct Case {
    const char* Road;
    std::function<void(TfrmMain&)> Exit;
    bool UserClosesBrowser;
  };
  const Case cases[] = {
      {"Quit", [](TfrmMain& main) { main.close(); }, false},
      {"File > Exit", [](TfrmMain& main) { main.FileExit->trigger(); }, false},
      {"File > Exit after closing the Image Browser", [](TfrmMain& main) { main.FileExit->trigger(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Road);
    WriteSetting(QStringLiteral("ThumbNails"), QStringLiteral("Visible"), QString(), true, 1);
    WriteSetting(QStringLiteral("FormPos\\Inspector"), QStringLiteral("Visible"), QString(), true, 1);
    Start();
    for (QWidget* tool : Tools()) ASSERT_TRUE(OnScreen(tool)) << tool->windowTitle().toStdString() << " not shown";
    if (c.UserClosesBrowser) {
      the_frmThumbWin->close();
      ASSERT_FALSE(the_frmThumbWin->isVisible());
    }
    Exit(c.Exit);
    const bool browser = !c.UserClosesBrowser;
    EXPECT_EQ(ReadSettingInt(QStringLiteral("ThumbNails"), QStringLiteral("Visible"), -1), browser ? 1 : 0);
    EXPECT_EQ(ReadSettingInt(QStringLiteral("FormPos\\Inspector"), QStringLiteral("Visible"), -1), 1);

    // The next start shows what was stored.
    TfrmMain& main = Start();
    EXPECT_EQ(OnScreen(the_frmThumbWin), browser);
    EXPECT_EQ(main.ThumbView->isChecked(), browser);
    EXPECT_TRUE(OnScreen(the_frmFloat));
    EXPECT_TRUE(main.mniToolInspector->isChecked());
    Exit([](TfrmMain& m) { m.close(); });
  }
}

// Records each modal window as it shows, with the window it is transient for, and closes it as a
// user's Escape would once it is up, after Inside has run in it (unless Inside answered it).
class ModalWatch : public QObject {
public:
  // As the window showed; the windows themselves may be gone by the time the test looks.
  struct Shown {
    QString Name;
    const QWindow* Window = nullptr;
    const QWindow* Owner = nullptr;
    const QWindow* OwnersOwner = nullptr;
    QString OwnerTitle;
  };
  ModalWatch() { qApp->installEventFilter(this); }
  ~ModalWatch() override { qApp->removeEventFilter(this); }
  std::vector<Shown> Seen;
  std::function<void(QWidget&)> Inside;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !window->isModal()) return false;
    const QWindow* handle = window->windowHandle();
    const QWindow* owner = handle ? handle->transientParent() : nullptr;
    Seen.push_back({QString::fromLatin1(window->metaObject()->className()) + QLatin1Char(' ') + window->windowTitle(),
                    handle, owner, owner ? owner->transientParent() : nullptr,
                    owner ? owner->title() : QStringLiteral("no window")});
    const QPointer<QWidget> guard(window);
    QTimer::singleShot(0, window, [this, guard] {
      if (guard && Inside) {
        const std::function<void(QWidget&)> inside = Inside;  // which may change Inside
        inside(*guard);
      }
      if (!guard || !guard->isVisible()) return;
      if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
        dialog->reject();
      else
        guard->close();
    });
    return false;
  }
};

// Every modal window the program shows is transient for the window it belongs to: for the main
// window or one of its tool windows when asked from them, for the dialog up when asked from a
// dialog. A compositor keeps it above that window and gives it the keyboard; Wayland has no
// raise, and a window transient for none may open below the image browser.
TEST_F(SessionTest, EveryModalWindowIsTransientForTheWindowItBelongsTo) {
  TfrmMain& main = Start(true);
  const QWindow* mainWindow = main.windowHandle();
  auto ofMain = [mainWindow](const ModalWatch::Shown& shown) {
    return shown.Owner && (shown.Owner == mainWindow || shown.OwnersOwner == mainWindow);
  };
  ModalWatch watch;
  wiring::MainWindowHost script(main);
  struct Road {
    const char* Name;
    std::function<void()> Run;
    int Windows;
  };
  const Road roads[] = {
      {"a message", [] { ShowMessage(QStringLiteral("Done."), MessageType::Information); }, 1},
      {"File > Open", [&main] { main.FileOpen->trigger(); }, 1},
      {"a script's message box", [&script] { script.MessageBox(QStringLiteral("Go on?"), QStringLiteral("Script"), 4); }, 1},
      {"a script's input box", [&script] { script.InputBox(QStringLiteral("Script"), QStringLiteral("Name:"), QString()); }, 1},
      {"a message of the shell's controls", [] { ptshell::ShellMessage(QStringLiteral("Gone."), 2, ptshell::mbOK); }, 1},
      {"Tools > Options, a message, the folder browser and a frame command's question from it",
       [&main, &watch] {
         watch.Inside = [&watch](QWidget&) {
           watch.Inside = nullptr;
           ShowMessage(QStringLiteral("Checked."), MessageType::Information);
           ptshell::TPTFolderBrowseDlg browse;
           browse.Execute();
           EditDialogs()->AskPaletteDefaults();
         };
         main.findChild<QAction*>(QStringLiteral("mniToolsOptions"))->trigger();
       },
       4},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    watch.Seen.clear();
    road.Run();
    QCoreApplication::processEvents();
    ASSERT_EQ(static_cast<int>(watch.Seen.size()), road.Windows);
    const ModalWatch::Shown& first = watch.Seen.front();
    EXPECT_TRUE(ofMain(first)) << first.Name.toStdString() << " is transient for " << first.OwnerTitle.toStdString();
    for (std::size_t i = 1; i < watch.Seen.size(); ++i) {
      const ModalWatch::Shown& inner = watch.Seen[i];
      EXPECT_TRUE(inner.Owner && inner.Owner == first.Window)
          << inner.Name.toStdString() << " is transient for " << inner.OwnerTitle.toStdString()
          << ", not for the dialog it was asked from";
    }
  }
}

// The question a dropped GIF asks (join the animation or start a new one) comes once the drop has
// ended, after the drag too when the program itself runs it (a thumbnail from the image
// browser): inside the drop the compositor still holds the drag and the question takes no keys.
// Return, the keyboard's answer, includes the picture.
TEST_F(SessionTest, TheDropsQuestionComesOnceTheDropHasEndedAndTakesTheKeyboard) {
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("DropImageDefault"), QString(), true, 0);
  TfrmMain& main = Start(true);
  const QString dropped = QDir(settingsDir_.Path()).filePath(QStringLiteral("dropped.gif"));
  testing::WriteAnimation(*testing::MakeAnimation(2), dropped);
  const QString opened = QDir(settingsDir_.Path()).filePath(QStringLiteral("a.gif"));
  testing::WriteAnimation(*testing::MakeAnimation(3), opened);
  TMDIChild* document = main.OpenFile(opened);
  ASSERT_TRUE(document);
  for (const bool ownDrag : {false, true}) {
    SCOPED_TRACE(ownDrag ? "the program's own drag" : "another program's drag");
    const int frames = SharedImage()->Images().GetCount();
    ModalWatch watch;
    QString question;
    // Answered from the keyboard: the question, then the choice of palettes for the new frames.
    watch.Inside = [&question](QWidget& window) {
      if (auto* message = qobject_cast<QMessageBox*>(&window); message && question.isEmpty()) question = message->text();
      QTest::keyClick(&window, Qt::Key_Return);
    };
    std::optional<platform::DragScope> drag;
    if (ownDrag) drag.emplace();
    QMimeData data;
    data.setData(QString::fromLatin1(kThumbnailMimeType), dropped.toUtf8());
    EXPECT_TRUE(testing::DropOn(*main.WindowFor(document), data));
    EXPECT_TRUE(watch.Seen.empty()) << "asked inside the drop";
    QCoreApplication::processEvents();
    if (ownDrag) {
      EXPECT_TRUE(watch.Seen.empty()) << "asked while the drag went on";
      drag.reset();
      QCoreApplication::processEvents();
    }
    ASSERT_FALSE(watch.Seen.empty());
    for (const ModalWatch::Shown& shown : watch.Seen)
      EXPECT_NE(shown.Owner, nullptr) << shown.Name.toStdString() << " is transient for no window";
    EXPECT_TRUE(question.startsWith(QStringLiteral("Would you like to add this image to the current animation?")))
        << question.toStdString();
    EXPECT_EQ(SharedImage()->Images().GetCount(), frames + 2) << "Return did not include the picture";
  }
  // Nothing to ask at exit.
  document->SetModified(false);
}

// A script minimises the main window and reads the state back: what the program asked where the
// platform reports no minimise (Wayland). The tool windows go with the main window and come back
// with it.
TEST_F(SessionTest, AScriptReadsTheMinimiseItAskedForAndTheToolWindowsFollowTheMainWindow) {
  TfrmMain& main = Start();
  wiring::MainWindowHost script(main);
  for (QWidget* tool : Tools()) ASSERT_TRUE(OnScreen(tool)) << tool->windowTitle().toStdString();
  script.SetWindowState(1);
  QTest::qWait(200);  // what the platform reports
  EXPECT_EQ(script.WindowState(), 1);
  for (QWidget* tool : Tools())
    EXPECT_TRUE(!tool->isVisible() || tool->isMinimized()) << tool->windowTitle().toStdString() << " left on the screen";
  script.SetWindowState(0);
  QTest::qWait(200);
  EXPECT_EQ(script.WindowState(), 0);
  for (QWidget* tool : Tools())
    EXPECT_TRUE(tool->isVisible() && !tool->isMinimized()) << tool->windowTitle().toStdString() << " not back";
  // Tool windows the user closed stay closed through it.
  the_frmFloat->close();
  script.SetWindowState(1);
  QTest::qWait(200);
  script.SetWindowState(0);
  QTest::qWait(200);
  EXPECT_FALSE(the_frmFloat->isVisible());
  EXPECT_TRUE(the_frmThumbWin->isVisible());
}

}  // namespace
}  // namespace movinta::editor
