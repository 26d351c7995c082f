#include "app_fixture.h"
#include "editor/command_line.h"
#include "editor/forms/window_places.h"
#include "editor/splash_screen.h"
#include "editor/start_page.h"
#include "editor/widget_helpers.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <map>
#include <optional>

namespace movinta::editor {
namespace {

[[maybe_unused]] auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

using testing::AppTest;

TEST(CommandLineTest, SwitchesAreNeverTakenForFiles) {
  struct Case {
    QStringList Arguments;
    QString File;
    QString Automation;
    bool Waits;
  };
  const Case cases[] = {
      {{}, {}, {}, true},
      {{"a.gif"}, "a.gif", {}, true},
      {{"-Embedding"}, {}, "EMBEDDING", false},
      {{"--automation", "b.gif"}, "b.gif", "AUTOMATION", false},
      {{"-regserver"}, {}, "REGSERVER", false},
      {{"--UNREGSERVER"}, {}, "UNREGSERVER", false},
      {{"--no-splash", "c.gif", "d.gif"}, "c.gif", {}, false},
      {{"-unknown", "e.gif"}, "e.gif", {}, true},
      {{"--", "-f.gif"}, "-f.gif", {}, true},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.Arguments);
    EXPECT_EQ(line.FileName, c.File) << c.Arguments.join(' ').toStdString();
    EXPECT_EQ(line.AutomationSwitch, c.Automation) << c.Arguments.join(' ').toStdString();
    EXPECT_EQ(line.SplashWaits(), c.Waits) << c.Arguments.join(' ').toStdString();
  }
}

TEST_F(AppTest, WithoutAFileTheStartPagePlaysTheBundledAnimationUntilTheWindowIsResized) {
  TfrmMain& main = OpenMain();
  ASSERT_TRUE(the_frmThumbWin && the_frmFloat);
  EXPECT_EQ(the_frmThumbWin->windowTitle(), QStringLiteral("Image Browser"));
  EXPECT_EQ(the_frmFloat->windowTitle(), QStringLiteral("Frame Inspector"));
  EXPECT_TRUE(the_frmThumbWin->isVisible()) << "a first start shows the image browser";
  EXPECT_TRUE(main.ThumbView->isChecked());
  EXPECT_TRUE(the_frmFloat->isVisible());
  ASSERT_TRUE(main.StartPageShown());
  EXPECT_GT(main.StartPicture()->FrameCount(), 1);
  EXPECT_TRUE(messages_.Shown.empty());

  main.resize(main.width() + 40, main.height());
  QCoreApplication::processEvents();
  EXPECT_FALSE(main.StartPageShown());
  EXPECT_EQ(main.StartPicture()->FrameCount(), 0);
}

// At a fractional scale the window manager answers the program's own placement with a size a pixel
// off the one asked for, and rounds a window it maps by a pixel: neither is the user's resize, so
// the start page stays; the user's resize ends it.
TEST_F(AppTest, TheWindowManagersAnswerToAPlacementKeepsTheStartPage) {
  TfrmMain& main = OpenMain();
  ASSERT_TRUE(main.StartPageShown());
  PlaceFrame(main, main.frameGeometry().adjusted(0, 0, -20, -10));
  QCoreApplication::processEvents();
  ASSERT_TRUE(main.StartPageShown());
  const QSize asked = main.size();
  const auto resized = [&](const QSize& from, const QSize& to) {
    QResizeEvent event(to, from);
    QCoreApplication::sendEvent(&main, &event);
    return main.StartPageShown();
  };
  EXPECT_TRUE(resized(asked + QSize(20, 10), asked - QSize(1, 1))) << "the answer to the placement";
  EXPECT_TRUE(resized(asked - QSize(1, 1), asked)) << "a pixel of rounding";
  EXPECT_FALSE(resized(asked, asked + QSize(40, 0))) << "the user's resize";
}

TEST_F(AppTest, TheCommandLineFileOpensInTheDeferredStartUpInsteadOfTheStartPage) {
  const QString a = Gif(QStringLiteral("a.gif"), 3);
  TfrmMain& main = OpenMain(a, false);
  EXPECT_EQ(main.Documents().Count(), 0) << "nothing opens while the windows are being made";
  main.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(main.Documents().Count(), 1);
  EXPECT_EQ(main.Documents().Active()->FileName, a);
  EXPECT_FALSE(main.StartPageShown());
  EXPECT_EQ(main.RecentFiles(), QStringList{a});
  EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
}

TEST_F(AppTest, AMissingOrUnsupportedCommandLineFileIsReportedAndOpensNothing) {
  struct Case {
    QString File;
    QString Message;
  };
  const Case cases[] = {
      {Path(QStringLiteral("gone.gif")), QStringLiteral("Could not open gone.gif. The file may have moved.")},
      {Path(QStringLiteral("notes.xyz")),
       QStringLiteral("Error loading notes.xyz! GIF Movinta does not support the file type or it is a corrupted file.")},
  };
  for (const Case& c : cases) {
    messages_.Shown.clear();
    TfrmMain& main = OpenMain(c.File);
    EXPECT_EQ(main.Documents().Count(), 0);
    ASSERT_EQ(messages_.Shown.size(), 1u) << c.File.toStdString();
    EXPECT_EQ(messages_.Shown[0].Text, c.Message);
    EXPECT_EQ(messages_.Shown[0].Type, MessageType::Warning);
    CloseMain();
  }
}

TEST_F(AppTest, DocumentMenusFollowTheDocumentsAndSettleAfterTheLastOneCloses) {
  TfrmMain& main = OpenMain();
  EXPECT_FALSE(main.FileClose->isEnabled());
  EXPECT_FALSE(main.FileSaveAs->isEnabled());
  main.OpenGifDocument(Gif(QStringLiteral("a.gif"), 2));
  EXPECT_TRUE(main.FileClose->isEnabled());
  EXPECT_TRUE(main.FileCloseAll->isEnabled());
  main.FileCloseAll->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main.Documents().Count(), 0);
  EXPECT_TRUE(main.Timer().isActive());
  main.TimerTimer();
  EXPECT_FALSE(main.Timer().isActive());
  EXPECT_FALSE(main.FileClose->isEnabled());
  EXPECT_FALSE(main.FileSave->isEnabled());
  EXPECT_FALSE(main.FileSaveAll->isEnabled());
}

TEST_F(AppTest, SettingsWrittenAtExitAreReadAtTheNextStart) {
  {
    TfrmMain& main = OpenMain();
    main.setGeometry(40, 50, 700, 500);
    main.AddRecentFile(QStringLiteral("/x/old.gif"));
    main.AddRecentFile(QStringLiteral("/x/new.gif"));
    CloseMain();
  }
  TfrmMain& main = OpenMain(QString(), false);
  EXPECT_EQ(main.RecentFiles(), (QStringList{QStringLiteral("/x/new.gif"), QStringLiteral("/x/old.gif")}));
  EXPECT_EQ(main.geometry().size(), QSize(700, 500));
}

TEST_F(AppTest, AnInspectorHiddenOnceComesBackWithTheFirstFrameShown) {
  WriteSetting(QStringLiteral("FormPos\\Inspector"), QStringLiteral("HideOnce"), QString(), true, 1);
  TfrmMain& main = OpenMain();
  EXPECT_FALSE(main.mniToolInspector->isChecked());
  EXPECT_FALSE(the_frmFloat->isVisible());
  EXPECT_EQ(ReadSettingInt(QStringLiteral("FormPos\\Inspector"), QStringLiteral("HideOnce"), 1), 0);
  main.OpenGifDocument(Gif(QStringLiteral("a.gif"), 2));
  EXPECT_TRUE(main.mniToolInspector->isChecked());
  EXPECT_TRUE(the_frmFloat->isVisible());
}

// The tool windows belong to the main window: above it, but never above the questions it asks.
TEST_F(AppTest, ToolWindowsStayAboveTheMainWindowAndBelowItsQuestions) {
  TfrmMain& main = OpenMain();
  the_frmThumbWin->show();
  the_frmFloat->show();
  QCoreApplication::processEvents();
  for (QWidget* tool : {static_cast<QWidget*>(the_frmThumbWin), static_cast<QWidget*>(the_frmFloat)}) {
    SCOPED_TRACE(tool->windowTitle().toStdString());
    EXPECT_EQ(tool->windowType(), Qt::Tool);
    EXPECT_FALSE(tool->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_NE(tool->windowHandle(), nullptr);
    EXPECT_EQ(tool->windowHandle()->transientParent(), main.windowHandle());
  }
}

// Records, for each tool window, whether the main window was on the screen when the tool window
// showed, and how often it was raised.
class ToolWindowWatch : public QObject {
public:
  explicit ToolWindowWatch(const QWidget& main) : main_(main) {}
  void Watch(QWidget* tool) { tool->installEventFilter(this); }
  std::map<QObject*, bool> MainShownFirst;
  std::map<QObject*, int> Raised;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !MainShownFirst.count(watched))
      MainShownFirst[watched] = main_.windowHandle() && main_.windowHandle()->isVisible();
    if (event->type() == QEvent::ZOrderChange) ++Raised[watched];
    return false;
  }

private:
  const QWidget& main_;
};

QList<QWidget*> Tools() { return {the_frmThumbWin, the_frmFloat}; }

// A window manager makes a window the tool window of its owner only when the owner is on the screen
// as the tool window maps: shown before, the inspector fell behind the main window at every click.
TEST_F(AppTest, ToolWindowsShowOnlyOnceTheMainWindowIsOnTheScreen) {
  TfrmMain& main = OpenMain(QString(), false);
  ToolWindowWatch watch(main);
  for (QWidget* tool : Tools()) watch.Watch(tool);
  main.show();
  QCoreApplication::processEvents();
  for (QWidget* tool : Tools()) {
    SCOPED_TRACE(tool->windowTitle().toStdString());
    EXPECT_TRUE(tool->isVisible());
    ASSERT_TRUE(watch.MainShownFirst.count(tool));
    EXPECT_TRUE(watch.MainShownFirst[tool]) << "shown while the main window was not yet on the screen";
    EXPECT_EQ(tool->windowHandle()->transientParent(), main.windowHandle());
  }
}

TEST_F(AppTest, ToolWindowsGoWithTheMinimisedMainWindowAndComeBackWithIt) {
  TfrmMain& main = OpenMain();
  the_frmThumbWin->show();
  the_frmFloat->close();  // closed by the user: stays closed
  QCoreApplication::processEvents();
  main.setWindowState(main.windowState() | Qt::WindowMinimized);
  QCoreApplication::processEvents();
  EXPECT_TRUE(the_frmThumbWin->isMinimized()) << "left on the desktop";
  main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
  QCoreApplication::processEvents();
  EXPECT_TRUE(the_frmThumbWin->isVisible() && !the_frmThumbWin->isMinimized()) << "not back with the main window";
  EXPECT_FALSE(the_frmFloat->isVisible()) << "a closed tool window came back";
  EXPECT_TRUE(main.ThumbView->isChecked());
  EXPECT_FALSE(main.mniToolInspector->isChecked());

  the_frmFloat->show();
  main.setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  for (QWidget* tool : Tools()) EXPECT_TRUE(tool->isMinimized()) << tool->windowTitle().toStdString();
  main.setWindowState(Qt::WindowMaximized);
  QCoreApplication::processEvents();
  for (QWidget* tool : Tools())
    EXPECT_TRUE(tool->isVisible() && !tool->isMinimized()) << tool->windowTitle().toStdString();
}

TEST_F(AppTest, ToolWindowsComeBackAboveTheMainWindowWhenAModalDialogCloses) {
  TfrmMain& main = OpenMain();
  for (QWidget* tool : Tools()) tool->show();
  QCoreApplication::processEvents();
  ToolWindowWatch watch(main);
  for (QWidget* tool : Tools()) watch.Watch(tool);
  QMessageBox box(QMessageBox::Information, QStringLiteral("Movinta"), QStringLiteral("Done."), QMessageBox::Ok, &main);
  QTimer::singleShot(50, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
  box.exec();
  // The user turns to the main window before the next question.
  QCoreApplication::processEvents();
  QDialog dialog(&main);
  QTimer::singleShot(50, &dialog, [&dialog] { dialog.reject(); });
  dialog.exec();
  QCoreApplication::processEvents();
  for (QWidget* tool : Tools()) EXPECT_EQ(watch.Raised[tool], 2) << tool->windowTitle().toStdString();

  // A window that is not modal leaves them where they are.
  watch.Raised.clear();
  QWidget loose(&main, Qt::Window);
  loose.show();
  loose.hide();
  QCoreApplication::processEvents();
  for (QWidget* tool : Tools()) EXPECT_EQ(watch.Raised[tool], 0) << tool->windowTitle().toStdString();
}

// A dialog opened from another one closes while the other is still up and modal: the tool windows
// stay below that one, whose buttons they would cover, and come back above the main window once
// it closes.
TEST_F(AppTest, ToolWindowsStayBelowEveryDialogUntilTheLastOneCloses) {
  TfrmMain& main = OpenMain();
  for (QWidget* tool : Tools()) tool->show();
  QCoreApplication::processEvents();
  testing::StackingWatch stack({&main, the_frmThumbWin, the_frmFloat});
  QDialog outer(&main);
  bool innerClosed = false;
  QTimer::singleShot(50, &outer, [&] {
    QDialog inner(&outer);
    QTimer::singleShot(50, &inner, [&inner] { inner.reject(); });
    inner.exec();
    innerClosed = true;
    // The outer dialog waits for the user; whatever the inner one's close posted has run.
    QTimer::singleShot(100, &outer, [&] {
      for (QWidget* tool : Tools())
        EXPECT_TRUE(stack.Above(&outer, tool)) << tool->windowTitle().toStdString() << " above the dialog still up";
      outer.reject();
    });
  });
  outer.exec();
  QCoreApplication::processEvents();
  ASSERT_TRUE(innerClosed);
  for (QWidget* tool : Tools())
    EXPECT_TRUE(stack.Above(tool, &main)) << tool->windowTitle().toStdString() << " left below the main window";
}

// A window's place is its frame's: the title bar and the borders are on the screen wherever the
// window goes, and a place kept at exit comes back frame to frame.
TEST(WindowPlaceTest, TheFrameIsKeptOnTheScreenAndAStoredPlaceComesBackFrameToFrame) {
  const QRect large(0, 0, 1600, 1000);
  const QRect scaled(0, 0, 853, 480);             // 1280 x 720 at 1.5
  const QRect besidePanel(1600, 24, 1280, 696);  // a second screen under a panel
  struct Case {
    const char* What;
    QRect Area;
    QRect Wanted;  // the frame asked for
    QRect Frame;   // the frame it gets
  };
  const Case cases[] = {
      {"first start", large, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"first start, scaled screen", scaled, {0, 0, 800, 600}, {0, 0, 800, 480}},
      {"first start, screen under a panel", besidePanel, {0, 0, 800, 600}, {1600, 24, 800, 600}},
      {"stored", large, {100, 80, 700, 500}, {100, 80, 700, 500}},
      {"stored at the bottom right corner", large, {1000, 600, 600, 400}, {1000, 600, 600, 400}},
      {"stored hanging out at the bottom right", large, {1200, 700, 600, 400}, {1000, 600, 600, 400}},
      {"stored above the screen", large, {50, -20, 400, 300}, {50, 0, 400, 300}},
      {"stored larger than the screen", scaled, {-30, -30, 2000, 1500}, {0, 0, 853, 480}},
      {"browser below a main window filling the screen", scaled, {0, 510, 803, 220}, {0, 260, 803, 220}},
  };
  for (const int border : {1, 5}) {
    const QMargins frame(border, 20 + border, border, border);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.What << ", border " << border);
      const QRect client = ClientPlace(c.Wanted, frame, c.Area);
      EXPECT_EQ(client.marginsAdded(frame), c.Frame);
      EXPECT_TRUE(c.Area.contains(client.marginsAdded(frame)));
      // Kept at exit as the frame is, it comes back to the same place.
      EXPECT_EQ(ClientPlace(client.marginsAdded(frame), frame, c.Area), client);
    }
  }
}

// Two screens of different sizes leave a corner of their bounding box that neither shows, and some
// window managers tell no extents of their frames (on X11 without _NET_FRAME_EXTENTS, such as a
// compositor's that draws a shadow into its frames). A stored place comes back on a screen, the
// nearest one when it lay on none; where the frame cannot be measured, the stored size is the
// client area's own. Either way what is kept at exit comes back to the same place.
TEST(WindowPlaceTest, AStoredPlaceComesBackOnAScreenAndAnUnmeasuredFrameKeepsTheClientsSize) {
  const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 720);  // tops aligned
  const FrameRoom room{left.united(right), kSmallestWindow, {left, right}};
  const QMargins frame(5, 25, 5, 5);
  const std::optional<QMargins> unknown;
  struct Case {
    const char* What;
    QRect Stored;
    std::optional<QMargins> Frame;
    QRect Client;  // the client area it gets
  };
  const Case cases[] = {
      {"on a screen", {100, 100, 400, 300}, frame, {105, 125, 390, 270}},
      {"on a screen, extents unknown", {100, 100, 400, 300}, unknown, {100, 100, 400, 300}},
      {"across both screens", {1800, 100, 400, 300}, frame, {1805, 125, 390, 270}},
      {"in the corner no screen shows", {2400, 800, 500, 200}, frame, {2405, 545, 490, 170}},
      {"in that corner, extents unknown", {2400, 800, 500, 200}, unknown, {2400, 520, 500, 200}},
      {"in that corner, nearer the larger screen", {1930, 900, 300, 100}, frame, {1625, 925, 290, 70}},
      {"far beyond that corner", {5000, 5000, 400, 300}, frame, {2805, 445, 390, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const QRect client = ClientPlace(c.Stored, c.Frame, room);
    EXPECT_EQ(client, c.Client);
    const QRect place = c.Frame ? client.marginsAdded(*c.Frame) : client;
    EXPECT_TRUE(left.intersects(place) || right.intersects(place));
    EXPECT_EQ(ClientPlace(place, c.Frame, room), client) << "kept at exit, it comes back elsewhere";
  }
}

// The browser's first place is below the main window, which at a larger text size fills the screen;
// a place kept from other screens may lie anywhere. Either way the browser starts on the screens.
TEST_F(AppTest, TheImageBrowserStartsOnTheScreens) {
  const QRect area = ScreensArea();
  struct Case {
    const char* What;
    bool Stored;
    QPoint At;
  };
  const Case cases[] = {
      {"first start below a main window as large as the screen", false, {}},
      {"kept below the screens", true, {area.left() + 10, area.bottom() + 40}},
      {"kept left of and above the screens", true, {area.left() - 5000, area.top() - 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Stored) {
      WriteSetting(QStringLiteral("ThumbNails"), QStringLiteral("Left"), QString(), true, c.At.x());
      WriteSetting(QStringLiteral("ThumbNails"), QStringLiteral("Top"), QString(), true, c.At.y());
    }
    TfrmMain& main = OpenMain(QString(), false);
    main.setGeometry(area);
    the_frmThumbWin->PlaceBelow(main);
    main.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(the_frmThumbWin->isVisible());
    EXPECT_TRUE(area.contains(the_frmThumbWin->geometry()))
        << the_frmThumbWin->geometry().y() << " on a screen area " << area.height() << " high";
    CloseMain();
  }
}

TEST_F(AppTest, DisplayAnimationZeroShowsNoStartPage) {
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("DisplayAnimation"), QString(), true, 0);
  TfrmMain& main = OpenMain();
  EXPECT_FALSE(main.StartPageShown());
}

TEST_F(AppTest, TheSplashClosesOnlyFromItsStartSpot) {
  TSplashScreen splash(testing::BuiltResourceLibrary());
  EXPECT_TRUE(splash.HasPicture());
  EXPECT_EQ(splash.size(), QSize(449, 301));
  EXPECT_EQ(splash.Shape2()->geometry(), QRect(282, 210, 151, 33));
  EXPECT_EQ(splash.Shape1()->toolTip(), QStringLiteral("Order this program Online now!"));
  splash.show();
  splash.Shape1MouseDown(Qt::RightButton, 1);
  EXPECT_TRUE(splash.isVisible());
  splash.Shape1MouseDown(Qt::LeftButton, 1);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_EQ(splash.result(), QDialog::Accepted);

  TSplashScreen missing(Path(QStringLiteral("Nowhere.dll")));
  EXPECT_FALSE(missing.HasPicture());
  EXPECT_EQ(missing.size(), QSize(449, 301));
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Could not load %1 library file.").arg(Path(QStringLiteral("Nowhere.dll")))));
}

TEST(StartPageTest, ComposesFramesOnTheLogicalScreenWithTheirDisposal) {
  auto image = testing::MakeAnimation(3, 4, 3);
  // The second frame covers only the top-left pixel and is removed to the background afterwards.
  gif::TGIFSubImage& second = *image->Images().GetFrame(1);
  second.SetBounds(0, 0, 1, 1);
  second.Data()[0] = 1;
  second.GraphicControlExtension()->SetDisposal(gif::dmBackground);
  const ComposedFrames composed = ComposeAnimation(*image);
  ASSERT_EQ(composed.Frames.size(), 3u);
  EXPECT_EQ(composed.Frames[1].size(), QSize(4, 3));
  EXPECT_EQ(composed.Frames[1].pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(composed.Frames[1].pixel(3, 2), qRgb(0, 0, 0)) << "the first frame shows through";
  EXPECT_EQ(composed.DelaysMs, (std::vector<int>{100, 200, 300}));
}

}  // namespace
}  // namespace movinta::editor
