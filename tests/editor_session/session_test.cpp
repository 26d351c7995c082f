// The editor's windows as a desktop session holds them, on whatever platform the test runs on
// (offscreen, and a Wayland compositor in the second run of the tests).
#include "tests/editor_app/app_fixture.h"
#include "editor/model/registry.h"

#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>
#include <QTest>
#include <QWindow>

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
  TfrmMain& Start() {
    MainWindowOptions options;
    options.InstallServices = false;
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

}  // namespace
}  // namespace movinta::editor
