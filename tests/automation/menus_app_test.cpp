// The running editor's menu tree as scripts address it, and its commands following the documents:
// the paths scripts write, the menu-item objects on built-in items, and the Window and export
// commands with documents open, over the real main window and its automation server.
#include "automation/automation_server.h"
#include "automation/wiring/editor_automation.h"
#include "automation/menu_item.h"
#include "editor/commands/frame_menus.h"
#include "gif/texts.h"
#include "tests/editor_app/app_fixture.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScopeGuard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace movinta::editor {
namespace {

// The Qt environment is the one addins_app_test.cpp registers for this program.

QString S(const char* s) { return QString::fromUtf8(s); }

class MenusAppTest : public testing::AppTest {
protected:
  TfrmMain& Start() {
    TfrmMain& main = OpenMain({}, false);
    server_ = std::make_unique<wiring::TEditorAutomation>(main);
    main.show();
    QCoreApplication::processEvents();
    return main;
  }
  automation::TGIFApplication& App() { return *server_->Application(); }
  std::shared_ptr<automation::TIntfMenuItem> Menu(const char* path) { return App().Menu(S(path)); }
  void TearDown() override {
    server_.reset();
    AppTest::TearDown();
  }

  std::unique_ptr<wiring::TEditorAutomation> server_;
};

TEST_F(MenusAppTest, ThePathsScriptsWriteResolveAndTheMainMenuKeepsItsOrder) {
  TfrmMain& main = Start();
  const char* const paths[] = {
      "File|New",
      "File|Open...",
      "File|Save",
      "File|Save As",
      "File|Save As|Save As Animated GIF (.gif)...",
      "File|Save As|Save As Macromedia Flash (.swf)...",
      "File|Save All",
      "File|Import|AVI Animation",
      "File|Export|Single Images...",
      "File|Export|As AVI Animation...",
      "File|Export|As HTML Page...",
      "File|Export|Save As Macromedia Flash (.swf)...",
      "File|Close",
      "File|Close All",
      "Edit|Undo",
      "Edit|Paste Comments",
      "Tools|Frame Inspector",
      "Tools|HTML Code...",
      "Animation|Play Animation",
      "Animation|Pause Animation",
      "Window|Next Document",
      "Window|Previous Document",
      "Window|Cascade",
      "Window|Tile Horizontally",
      "Window|Tile Vertically",
      "Help|Contents...",
      "Help|Support Online",
  };
  for (const char* path : paths) EXPECT_TRUE(App().MenuExists(S(path))) << path;

  QStringList order;
  for (QAction* top : main.menuBar()->actions()) order << QString(top->text()).remove(QLatin1Char('&'));
  EXPECT_EQ(order, QStringList({"File", "Edit", "View", "Tools", "Frame", "Animation", "Plug-ins", "Window", "Help"}));
  EXPECT_EQ(Menu("Plug-ins")->MenuIndex(), 6);
  EXPECT_EQ(Menu("Window")->MenuIndex(), 7);
  EXPECT_EQ(Menu("Help")->MenuIndex(), 8);
  // A Thumbnails item also sits in the image browser's pop-up; its place is the one in the menu.
  EXPECT_EQ(Menu("View|Thumbnails")->SubItem(1)->MenuIndex(), 1);
  // The Flash movie is a format of Save As and an export: the item at each path has its place there.
  EXPECT_EQ(Menu("File|Save As|Save As Macromedia Flash (.swf)...")->MenuIndex(), 1);
  EXPECT_EQ(Menu("File|Export|Save As Macromedia Flash (.swf)...")->MenuIndex(), 3);
  EXPECT_EQ(Menu("File|Export")->SubItem(3)->MenuIndex(), 3);
  // Frame > Frame Size: each item's tag is the size it chooses.
  auto sizes = Menu("Frame|Frame Size");
  ASSERT_EQ(sizes->SubItemCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sizes->SubItem(i)->Tag(), 80 + 16 * i) << sizes->SubItem(i)->Caption().toStdString();

  // View > Toolbars: the items' tags name their toolbars, and a script's tag is kept.
  auto toolbars = Menu("View|Toolbars");
  ASSERT_EQ(toolbars->SubItemCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(toolbars->SubItem(i)->Tag(), i);
  // An item is checked while its toolbar shows, however the toolbar was hidden.
  main.findChild<QToolBar*>(S("tbStandard"))->hide();
  QCoreApplication::processEvents();
  EXPECT_FALSE(toolbars->SubItem(0)->Checked());
  Menu("Help|Support Online")->SetTag(7);
  EXPECT_EQ(Menu("Help|Support Online")->Tag(), 7);
}

// Walks every menu of the main menu: within one, no two items share a mnemonic letter.
void ExpectDistinctMnemonics(const QMenu& menu, const QString& path) {
  std::set<QChar> letters;
  for (const QAction* item : menu.actions()) {
    if (item->isSeparator()) continue;
    const QString text = item->text();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != QLatin1Char('&')) continue;
      if (text[i + 1] == QLatin1Char('&')) {
        ++i;
        continue;
      }
      EXPECT_TRUE(letters.insert(text[i + 1].toLower()).second)
          << (path + QStringLiteral(" > ") + text).toStdString() << " repeats its mnemonic";
      break;
    }
    if (const QMenu* sub = item->menu()) ExpectDistinctMnemonics(*sub, path + QStringLiteral(" > ") + text);
  }
}

TEST_F(MenusAppTest, NoTwoItemsOfAMenuShareAMnemonic) {
  TfrmMain& main = Start();
  // With documents, so that the Window menu lists them.
  ASSERT_NE(main.OpenFile(Gif(S("a.gif"), 2)), nullptr);
  ASSERT_NE(main.OpenFile(Gif(S("b.gif"), 2)), nullptr);
  main.WindowMenu()->popup(QPoint(0, 0));
  main.WindowMenu()->hide();
  std::set<QChar> top;
  for (QAction* item : main.menuBar()->actions()) {
    const qsizetype at = item->text().indexOf(QLatin1Char('&'));
    if (at >= 0) {
      EXPECT_TRUE(top.insert(item->text()[at + 1].toLower()).second) << item->text().toStdString();
    }
    if (item->menu()) ExpectDistinctMnemonics(*item->menu(), item->text());
  }
}

TEST_F(MenusAppTest, WithTwoDocumentsTheWindowCommandsAreOnAndTile) {
  TfrmMain& main = Start();
  EXPECT_FALSE(Menu("Window|Cascade")->Enabled());
  ASSERT_NE(main.OpenFile(Gif(S("a.gif"), 2)), nullptr);
  ASSERT_NE(main.OpenFile(Gif(S("b.gif"), 2)), nullptr);
  QCoreApplication::processEvents();
  for (const char* item : {"Next Document", "Previous Document", "Cascade", "Tile Horizontally", "Tile Vertically",
                           "Minimize All", "Arrange All"})
    EXPECT_TRUE(Menu((std::string("Window|") + item).c_str())->Enabled()) << item;
  auto* cascade = qobject_cast<QToolButton*>(
      main.findChild<QToolBar*>(S("tbAnimation"))->widgetForAction(main.WindowCascade));
  ASSERT_NE(cascade, nullptr);
  EXPECT_TRUE(cascade->isEnabled());

  const QList<QMdiSubWindow*> windows = main.MdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 2);
  auto sideBySide = [&] { return windows[0]->geometry().top() == windows[1]->geometry().top(); };
  auto stacked = [&] { return windows[0]->geometry().left() == windows[1]->geometry().left(); };
  Menu("Window|Cascade")->Execute();
  EXPECT_FALSE(sideBySide() || stacked());
  Menu("Window|Tile Vertically")->Execute();
  EXPECT_TRUE(sideBySide() && !stacked());
  App().TileHorizontal();
  EXPECT_TRUE(stacked() && !sideBySide());
  App().Cascade();
  App().TileVertical();
  EXPECT_TRUE(sideBySide() && !stacked());
}

// Before the first document and after the last the sub-menus of File read as the menus show them.
TEST_F(MenusAppTest, SaveAsAndExportAreOffBeforeTheFirstDocumentAsAfterTheLast) {
  TfrmMain& main = Start();
  const char* const menus[] = {"File|Save As", "File|Export"};
  for (const char* path : menus) EXPECT_FALSE(Menu(path)->Enabled()) << path << " at start";
  ASSERT_NE(main.OpenFile(Gif(S("a.gif"), 2)), nullptr);
  QCoreApplication::processEvents();
  for (const char* path : menus) EXPECT_TRUE(Menu(path)->Enabled()) << path << " with a document";
  main.FileCloseAllExecute();
  main.TimerTimer();
  for (const char* path : menus) EXPECT_FALSE(Menu(path)->Enabled()) << path << " after Close All";
}

TEST_F(MenusAppTest, AnEmptyAnimationCannotBeExportedOrSavedAs) {
  TfrmMain& main = Start();
  ASSERT_NE(main.Documents().NewDocument(), nullptr);
  QCoreApplication::processEvents();
  for (const char* path : {"File|Export|Single Images...", "File|Export|As AVI Animation...",
                           "File|Export|As HTML Page...", "File|Export|Save As Macromedia Flash (.swf)...",
                           "File|Save As", "File|Save As|Save As Animated GIF (.gif)..."})
    EXPECT_FALSE(Menu(path)->Enabled()) << path;
  EXPECT_FALSE(main.FileSaveAs->isEnabled()) << "the toolbar's button";
  ASSERT_NE(main.OpenFile(Gif(S("a.gif"), 2)), nullptr);
  QCoreApplication::processEvents();
  for (const char* path : {"File|Export|As HTML Page...", "File|Save As|Save As Animated GIF (.gif)..."})
    EXPECT_TRUE(Menu(path)->Enabled()) << path;

  // While it plays, Save As and Undo are off like every other edit.
  testing::EditDelay(*main.ActiveDocument(), 0, 77);
  ASSERT_TRUE(main.Player()->Playback().Play());
  EXPECT_FALSE(main.FileSaveAs->isEnabled());
  EXPECT_FALSE(main.FileSaveAsGif->isEnabled());
  EXPECT_FALSE(main.EditUndo->isEnabled());
  main.Player()->Playback().Stop(true);
  EXPECT_TRUE(main.FileSaveAs->isEnabled());
  EXPECT_TRUE(main.EditUndo->isEnabled());
}

TEST_F(MenusAppTest, AnItemAScriptPutIntoTheWindowMenuSurvivesItsShowing) {
  TfrmMain& main = Start();
  ASSERT_NE(main.OpenFile(Gif(S("a.gif"), 2)), nullptr);
  ASSERT_NE(main.OpenFile(Gif(S("b.gif"), 2)), nullptr);
  auto added = Menu("Window")->AddSubItem();
  added->SetCaption(S("Tidy Up"));
  auto cascade = Menu("Window|Cascade");
  for (int shown = 0; shown < 2; ++shown) {
    main.WindowMenu()->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    main.WindowMenu()->hide();
  }
  EXPECT_EQ(added->Caption(), S("Tidy Up"));
  EXPECT_TRUE(App().MenuExists(S("Window|Tidy Up")));
  EXPECT_EQ(cascade->Caption(), S("&Cascade")) << "the fixed items are the same objects";
  int listed = 0;
  for (QAction* item : main.WindowMenu()->actions()) listed += item->isCheckable() ? 1 : 0;
  EXPECT_EQ(listed, 2) << "one numbered item per document, made anew at each showing";
}

// A script on the session bus, calling the editor of this process from a connection of its own.
class BusScript {
public:
  BusScript() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("window-menu-client"))) {}
  ~BusScript() { QDBusConnection::disconnectFromBus(QStringLiteral("window-menu-client")); }
  QVariant Call(const QString& path, const QString& iface, const QString& member, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), path, iface, member);
    m.setArguments(args);
    QDBusPendingCall call = bus_.asyncCall(m, 60000);
    while (!call.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QDBusMessage reply = call.reply();
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << member.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments().value(0);
  }
  QVariant App(const QString& member, const QVariantList& args) {
    return Call(QStringLiteral("/com/larkspur/Movinta/Application"), QStringLiteral("com.larkspur.Movinta.Application"),
                member, args);
  }
  QVariant Item(const QString& path, const QString& property) {
    return Call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {QStringLiteral("com.larkspur.Movinta.MenuItem"), property})
        .value<QDBusVariant>()
        .variant();
  }
  QString SubItem(const QString& path, int index) {
    return Call(path, QStringLiteral("com.larkspur.Movinta.MenuItem"), QStringLiteral("SubItem"), {index})
        .value<QDBusObjectPath>()
        .path();
  }
  // The captions of the Window menu's numbered items, with whether each is checked.
  QStringList WindowList() {
    const QString window = App(QStringLiteral("Menu"), {QStringLiteral("Window")}).value<QDBusObjectPath>().path();
    QStringList listed;
    const int count = Item(window, QStringLiteral("SubItemCount")).toInt();
    for (int i = 0; i < count; ++i) {
      const QString item = SubItem(window, i);
      const QString caption = Item(item, QStringLiteral("Caption")).toString();
      if (caption.size() > 1 && caption[0] == QLatin1Char('&') && caption[1].isDigit())
        listed << caption + (Item(item, QStringLiteral("Checked")).toBool() ? QStringLiteral(" *") : QString());
    }
    return listed;
  }

private:
  QDBusConnection bus_;
};

// The Window menu lists the documents for a script as it would show them, though the user has
// never opened it: as they open, are saved under a new name and close.
TEST_F(MenusAppTest, ABusClientReadsTheDocumentsOfAWindowMenuNeverOpened) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  TfrmMain& main = Start();
  int opened = 0;
  QObject::connect(main.WindowMenu(), &QMenu::aboutToShow, [&opened] { ++opened; });
  server_->Publish();
  BusScript script;
  EXPECT_EQ(script.WindowList(), QStringList());
  const QString a = Gif(S("a.gif"), 2), b = Gif(S("b.gif"), 2), c = Gif(S("c.gif"), 2);
  for (const QString& file : {a, b, c}) ASSERT_NE(main.OpenFile(file), nullptr);
  EXPECT_EQ(script.WindowList(), QStringList({"&1 " + a, "&2 " + b, "&3 " + c + " *"}));

  const QString renamed = Path(S("renamed.gif"));
  testing::ScriptedChooser chooser;
  chooser.Names.push_back(renamed);
  main.FileSaveAsExecute();
  ASSERT_EQ(main.ActiveDocument()->FileName, renamed);
  EXPECT_EQ(script.WindowList(), QStringList({"&1 " + a, "&2 " + b, "&3 " + renamed + " *"}));
  EXPECT_TRUE(script.App(S("MenuExists"), {"Window|3 " + renamed}).toBool());
  EXPECT_FALSE(script.App(S("MenuExists"), {"Window|3 " + c}).toBool()) << "the old name is gone";

  main.FileCloseExecute();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QStringList left = script.WindowList();
  ASSERT_EQ(left.size(), 2);
  EXPECT_TRUE(left[0].startsWith("&1 " + a) && left[1].startsWith("&2 " + b)) << left.join(S(", ")).toStdString();
  EXPECT_EQ(opened, 0) << "the menu was opened";
}

// A script asking over the bus whether a big file is an animation (IsImageAnimation) keeps the
// window turning and painted while the file is read, as Open does.
TEST_F(MenusAppTest, AScriptAskingWhetherABigFileIsAnAnimationKeepsTheWindowPainted) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  TfrmMain& main = Start();
  server_->Publish();
  testing::StatusBarProgress progress(main);
  const QString big = Path(S("big.gif"));
  testing::WriteAnimation(*testing::MakeAnimation(40, 640, 480), big);
  const QString loading = QString::fromLatin1(gif::texts::Loading);
  BusScript script;
  bool painted = false, handled = false;
  testing::PostedProbe posted;
  bool answered = false;
  // Asked again at each turn until the answer is in: the call reaches the editor a few turns later.
  posted.Handled = [&] {
    if (main.StatusTextOf(2) == loading && BusyScope::Running()) handled = true;
    else if (!answered) posted.Post();
  };
  {
    const testing::PaintWatch paints([&](QWidget* w) {
      if (w->window() == &main && main.StatusTextOf(2) == loading) painted = true;
    });
    posted.Post();
    EXPECT_TRUE(script.App(S("IsImageAnimation"), {big}).toBool());
    answered = true;
  }
  EXPECT_TRUE(handled) << "the event loop had no turn while the file was read";
  EXPECT_TRUE(painted) << "the window was not painted while the file was read";
}

// An add-in's calls follow each other with no turn of the event loop between them, and a script's
// may: a command is judged by the editor's state at the moment it is asked for, not by the state
// the menus last showed.
TEST_F(MenusAppTest, APasteRightAfterItsCopyFindsTheFrameCopiedAndItsUndoThePaste) {
  QtFrameClipboard system;
  IClipboard* previous = SetClipboard(&system);
  const auto restore = qScopeGuard([previous] { SetClipboard(previous); });
  QGuiApplication::clipboard()->clear();
  TfrmMain& main = Start();
  ASSERT_NE(main.OpenFile(Gif(S("a.gif"), 2)), nullptr);
  QCoreApplication::processEvents();
  ASSERT_FALSE(Menu("Edit|Paste")->Enabled()) << "nothing to paste yet";

  Menu("Edit|Copy")->Execute();
  EXPECT_TRUE(Menu("Edit|Paste")->Enabled());
  Menu("Edit|Paste")->Execute();
  EXPECT_EQ(SharedImage()->Images().GetCount(), 3);
  App().ActiveDocument()->Undo();
  EXPECT_EQ(SharedImage()->Images().GetCount(), 2);
}

}  // namespace
}  // namespace movinta::editor
