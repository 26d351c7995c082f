// What other programs do to the files under the editor, met on the user's roads: a script's undo
// after the document's file was changed, the menu's Undo after a cleaner of the temporary folder
// removed the editor's files, a file put at the working copy's name during the pause, a save with
// a full temporary folder, and a script's switch the editor refuses. Every message is a real box,
// answered by a timer.
#include "automation/automation_server.h"
#include "automation/automation_objects.h"
#include "automation/wiring/editor_automation.h"
#include "editor/model/history.h"
#include "editor/qt_services.h"
#include "tests/automation/bus_app_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace movinta::editor {
namespace {

// The program's QApplication comes from addins_app_test.cpp.

const QString kRoot = QStringLiteral("/com/larkspur/Movinta");
const QString kActive = kRoot + QStringLiteral("/ActiveDocument");
const QString kActiveIface = QStringLiteral("com.larkspur.Movinta.ActiveDocument");
const QString kChanged = QStringLiteral("was changed by another program");

class ChangedFilesAppTest : public testing::BusAppTest {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    OpenServed(QStringLiteral("changed-files-client"));
    boxes_ = std::make_unique<QtMessageRoutine>(main_.get());
    previousBoxes_ = SetMessageRoutine(boxes_.get());
    // Every box the editor shows is read and answered, as a user does.
    QObject::connect(&answerer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      Boxes << box->text();
      box->accept();
    });
    answerer_.start(5);
  }
  void TearDown() override {
    if (server_) {
      answerer_.stop();
      SetMessageRoutine(previousBoxes_);
      for (int i = 0; i < main_->Documents().Count(); ++i) main_->Documents().At(i)->Modified = false;
    }
    BusAppTest::TearDown();
  }
  QDBusMessage ScriptUndo() { return Call(kActive, kActiveIface, QStringLiteral("Undo")); }
  // A picture of other colours than the animation's put on frame 0 by a script: under the default
  // palette rule every frame is recoloured, and the entry keeps the whole animation.
  void ScriptSetsNoiseBitmap(TMDIChild& d) {
    const gif::TGIFImage& image = *SharedImage();
    QImage picture(image.GetWidth(), image.GetHeight(), QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, random() & 0xFFFFFF);
    const QString frame = kActive + QStringLiteral("/Frames/f%1").arg(SharedImage()->Images().GetFrame(0)->Serial());
    const QDBusMessage reply = Call(frame, QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("SetBitmap"),
                                    {automation::BmpBytes(picture)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_NE(dynamic_cast<TActiveAnimation*>(d.History.Last()), nullptr) << "not a whole-animation entry";
  }
  int BoxesSaying(const QString& fragment) const {
    int n = 0;
    for (const QString& text : Boxes) n += text.contains(fragment) ? 1 : 0;
    return n;
  }

  QStringList Boxes;
  using AppTest::Gif;

private:
  std::unique_ptr<QtMessageRoutine> boxes_;
  IMessageRoutine* previousBoxes_ = nullptr;
  QTimer answerer_;
};

// Lets the event loop turn until done() holds, for five seconds at most.
void WaitUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The frames' delays and sizes: what the document shows.
std::vector<int> Shown() {
  gif::TGIFImage& image = *SharedImage();
  std::vector<int> out = testing::Delays(image);
  out.push_back(image.GetWidth());
  out.push_back(image.GetHeight());
  return out;
}

// A script undoes the last edit after another program changed the document's file: the document
// is what the undo made of it, modified, and the user is told once; never the file's new content.
TEST_F(ChangedFilesAppTest, AScriptsLastUndoNeverTakesAFileAnotherProgramChangedAsTheDocument) {
  struct Case {
    const char* Name;
    bool Whole;  // the edit keeps the whole animation, its snapshot copied aside from the file
    std::function<void(ChangedFilesAppTest&, const QString&)> Change;
  };
  const auto writeInPlace = [](ChangedFilesAppTest&, const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(4096, 'x'));
  };
  const Case cases[] = {
      {"written in place", false, writeInPlace},
      {"replaced by another animation", false,
       [](ChangedFilesAppTest& t, const QString& path) {
         const QString other = t.Gif(QStringLiteral("other.gif"), 3);
         ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
       }},
      {"emptied", false,
       [](ChangedFilesAppTest&, const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
       }},
      {"written in place while a whole-animation snapshot is copied from it", true, writeInPlace},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    const QString path = Gif(QStringLiteral("doc%1.gif").arg(++n), 12);
    TMDIChild* d = main_->OpenFile(path);
    ASSERT_NE(d, nullptr);
    const std::vector<int> before = Shown();
    if (c.Whole)
      ScriptSetsNoiseBitmap(*d);
    else
      testing::EditDelay(*d, 0, 77);
    const std::vector<int> edited = Shown();
    c.Change(*this, path);
    const QByteArray changed = testing::FileBytes(path);
    const int documents = main_->Documents().Count();

    const QDBusMessage reply = ScriptUndo();
    ASSERT_EQ(main_->Documents().Count(), documents) << "the document was closed";
    ASSERT_EQ(main_->ActiveDocument(), d);
    EXPECT_TRUE(d->Modified);
    EXPECT_EQ(testing::FileBytes(path), changed);
    if (c.Whole && reply.type() == QDBusMessage::ErrorMessage) {
      // The copy met the change: the undo says it cannot read its snapshot and keeps its entry.
      EXPECT_EQ(Shown(), edited);
      EXPECT_EQ(d->History.Count(), 1);
      EXPECT_EQ(BoxesSaying(QStringLiteral("Error loading")), 1) << Boxes.join(u'|').toStdString();
      continue;
    }
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(BoxesSaying(kChanged), 1) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();

    // Told once: another edit undone against the same changed file says nothing more.
    testing::EditDelay(*d, 1, 66);
    EXPECT_EQ(ScriptUndo().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
  }
}

// A cleaner of the temporary folder removes every file of the editor's between edits: each undo
// of the menu, in turn, still brings back what its edit changed.
TEST_F(ChangedFilesAppTest, EveryUndoWorksAfterACleanerRemovedTheEditorsFiles) {
  TMDIChild* d = main_->OpenFile(Gif(QStringLiteral("cleaned.gif"), 5));
  ASSERT_NE(d, nullptr);
  std::vector<std::vector<int>> states{Shown()};
  d->DeleteFrame(1);  // the frame kept in a snapshot
  states.push_back(Shown());
  ScriptSetsNoiseBitmap(*d);  // the whole animation kept in a snapshot
  states.push_back(Shown());
  testing::EditDelay(*d, 0, 99);
  ASSERT_TRUE(main_->Documents().WriteDueCopies());
  const QString folder = QDir::tempPath();
  ASSERT_EQ(folder, tmp_.Path);
  ASSERT_GE(tmp_.Files().size(), 3) << tmp_.Files().join(u' ').toStdString();
  for (const QString& name : tmp_.Files()) ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));

  while (!states.empty()) {
    SCOPED_TRACE(d->History.Count());
    main_->EditUndo->trigger();
    EXPECT_EQ(Shown(), states.back());
    states.pop_back();
  }
  EXPECT_EQ(d->History.Count(), 0);
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

// Another program renames a file of its own onto the working copy's name while the edits pause:
// the pause's write leaves that file as it is and writes the working copy under a new name.
TEST_F(ChangedFilesAppTest, AFilePutAtTheWorkingCopysNameDuringThePauseKeepsItsBytes) {
  TDocuments& documents = main_->Documents();
  const int pause = documents.SetCopyPause(20);
  ASSERT_NE(main_->OpenFile(Gif(QStringLiteral("other.gif"), 2)), nullptr);
  TMDIChild* d = main_->OpenFile(Gif(QStringLiteral("edited.gif"), 3));
  ASSERT_NE(d, nullptr);
  testing::EditDelay(*d, 0, 55);
  const auto waitForPause = [&] {
    WaitUntil([&] { return !documents.CopiesDue(); });
    ASSERT_FALSE(documents.CopiesDue());
  };
  waitForPause();
  const QString name = d->WorkingCopy;
  ASSERT_FALSE(name.isEmpty());
  testing::EditDelay(*d, 0, 66);
  const QString theirs = Path(QStringLiteral("theirs.bin"));
  testing::WriteBytes(theirs, QByteArray("another program's own bytes"));
  ASSERT_EQ(std::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(name).constData()), 0);
  waitForPause();
  EXPECT_EQ(testing::FileBytes(name), QByteArray("another program's own bytes"));
  EXPECT_NE(d->WorkingCopy, name);
  EXPECT_TRUE(d->WorkingCopyCurrent());
  // The working copy holds the edit: away and back, the document shows it.
  main_->WindowNextDoc->trigger();
  ASSERT_NE(main_->ActiveDocument(), d);
  main_->WindowNextDoc->trigger();
  ASSERT_EQ(main_->ActiveDocument(), d);
  EXPECT_EQ(testing::Delays(*SharedImage())[0], 66);
  // Closing the document leaves the other program's file too.
  d->Modified = false;
  EXPECT_TRUE(documents.Close(d));
  EXPECT_EQ(testing::FileBytes(name), QByteArray("another program's own bytes"));
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
  documents.SetCopyPause(pause);
}

// A save while the temporary folder takes no working copy: the one message given when the edits
// paused names the document, and the save that then writes the user's file says nothing more.
TEST_F(ChangedFilesAppTest, ASaveWithAFullTemporaryFolderSaysOnlyTheOneMessageNamingTheDocument) {
  struct Case {
    const char* Name;
    // Makes the folder; false (with why) when this machine cannot.
    std::function<bool(const QString& folder, std::string& why)> Make;
    std::function<void(const QString& folder)> Unmake;
  };
  const Case cases[] = {
      {"a folder that is not there", [](const QString&, std::string&) { return true; }, [](const QString&) {}},
      {"a full folder",
       [](const QString& folder, std::string& why) {
         QDir().mkpath(folder);
         if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0) {
           why = std::string("a small tmpfs cannot be mounted here: ") + std::strerror(errno);
           return false;
         }
         QFile filler(folder + QStringLiteral("/filler"));
         if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
         const QByteArray block(4096, 'f');
         while (filler.write(block) == block.size()) {
         }
         return true;
       },
       [](const QString& folder) { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); }},
  };
  TDocuments& documents = main_->Documents();
  const int pause = documents.SetCopyPause(20);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString folder = Path(QStringLiteral("temporary%1").arg(++n));
    std::string why;
    if (!c.Make(folder, why)) {
      std::fprintf(stderr, "[ SKIPPED  ] %s: %s\n", c.Name, why.c_str());  // the other cases still run
      continue;
    }
    Boxes.clear();
    const QString path = Gif(QStringLiteral("saved%1.gif").arg(n), 4);
    TMDIChild* d = main_->OpenFile(path);
    ASSERT_NE(d, nullptr);
    qputenv("TMPDIR", folder.toLocal8Bit());
    testing::EditDelay(*d, 2, 88);
    WaitUntil([&] { return !Boxes.isEmpty(); });
    ASSERT_EQ(Boxes.size(), 1) << "no message when the edits paused";
    EXPECT_TRUE(Boxes[0].contains(d->DisplayName())) << Boxes[0].toStdString();

    main_->FileSave->trigger();
    EXPECT_FALSE(d->Modified);
    EXPECT_EQ(testing::Delays(*ReadGifAside(path).Image)[2], 88);
    EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    for (const QString& text : Boxes) EXPECT_FALSE(text.contains(QStringLiteral("~ZQ"))) << text.toStdString();
    tmp_.MakeUsable();
    c.Unmake(folder);
  }
  documents.SetCopyPause(pause);
}

// A switch a script asks for that the editor refuses (the active document's working copy cannot
// be put aside; the user is told why) answers the script with an error, on every member that
// switches.
TEST_F(ChangedFilesAppTest, ASwitchTheEditorRefusesAnswersTheScriptWithAnError) {
  const QString first = Gif(QStringLiteral("first.gif"), 3);
  TMDIChild* a = main_->OpenFile(first);
  ASSERT_NE(a, nullptr);
  TMDIChild* b = main_->OpenFile(Gif(QStringLiteral("second.gif"), 2));
  ASSERT_NE(b, nullptr);
  TDocuments& documents = main_->Documents();
  const int pause = documents.SetCopyPause(600000);
  tmp_.MakeUnusable();
  testing::EditDelay(*b, 0, 55);
  const QString app = kRoot + QStringLiteral("/Application");
  const QString appIface = QStringLiteral("com.larkspur.Movinta.Application");
  struct Case {
    const char* Name;
    std::function<QDBusMessage()> Run;
  };
  const Case cases[] = {
      {"MakeActive",
       [&] {
         return Call(kRoot + QStringLiteral("/Documents/d%1").arg(a->Serial), QStringLiteral("com.larkspur.Movinta.DocumentCache"),
                     QStringLiteral("MakeActive"));
       }},
      {"DocumentIndex",
       [&] {
         return Call(app, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                     {appIface, QStringLiteral("DocumentIndex"), QVariant::fromValue(QDBusVariant(documents.IndexOf(a)))});
       }},
      {"OpenFile of a file already open", [&] { return Call(app, appIface, QStringLiteral("OpenFile"), {first}); }},
      {"IsFileOpen", [&] { return Call(app, appIface, QStringLiteral("IsFileOpen"), {first}); }},
      {"NextDoc", [&] { return Call(app, appIface, QStringLiteral("NextDoc")); }},
      {"PreviousDoc", [&] { return Call(app, appIface, QStringLiteral("PreviousDoc")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    const QDBusMessage reply = c.Run();
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("com.larkspur.Movinta.Error.Failed")) << reply.errorMessage().toStdString();
    EXPECT_EQ(documents.Active(), b);
    EXPECT_EQ(BoxesSaying(QStringLiteral("Error saving")), 1) << Boxes.join(u'|').toStdString();
  }
  tmp_.MakeUsable();
  documents.SetCopyPause(pause);
}

}  // namespace
}  // namespace movinta::editor
