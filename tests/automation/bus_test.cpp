// The running editor driven over the session bus by an independent client, gdbus, the way a
// script would: the editor is started offscreen for each test and never left running.
#include "automation/bus_limits.h"
#include "editor/model/working_image.h"
#include "tests/editor/gif_fixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace movinta {
namespace {

using editor::testing::MakeAnimation;
using editor::testing::WriteAnimation;

const QString kRoot = QStringLiteral("/com/larkspur/Movinta");
const QString kApp = kRoot + QStringLiteral("/Application");
const QString kActive = kRoot + QStringLiteral("/ActiveDocument");
const QString kFrames = kActive + QStringLiteral("/Frames");
const QString kDocuments = kRoot + QStringLiteral("/Documents");

struct Reply {
  bool Ok = false;
  QString Out;    // gdbus's text form of the reply
  QString Error;  // "name: message" of an error reply
};

Reply Gdbus(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("gdbus"), arguments);
  p.waitForFinished(120000);
  Reply r;
  r.Ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  r.Out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  r.Error = QString::fromUtf8(p.readAllStandardError()).trimmed().remove(QStringLiteral("Error: GDBus.Error:"));
  return r;
}

QStringList Paths(const QString& text) {
  QStringList out;
  for (const auto& m : QRegularExpression(QStringLiteral("'(/[^']*)'")).globalMatch(text)) out << m.captured(1);
  return out;
}

// One editor, started with --automation on the test's session bus.
class Editor {
public:
  // settings: "NAME=value" for the editor's environment, over the defaults.
  explicit Editor(const QString& home, const QStringList& settings = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), home);
    for (const QString& s : settings) env.insert(s.section(QLatin1Char('='), 0, 0), s.section(QLatin1Char('='), 1));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(MOVINTA_EDITOR), {QStringLiteral("--automation")});
    process_.waitForStarted();
    name_ = QStringLiteral("com.larkspur.Movinta.instance%1").arg(process_.processId());
    ready_ = Gdbus({"wait", "--session", "--timeout", "120", name_}).Ok;
  }
  ~Editor() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(30000);
  }
  bool Ready() const { return ready_; }
  const QString& Name() const { return name_; }
  bool Ended(int ms) { return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms); }

  // Seconds a call may take before gdbus gives up on its answer.
  void SetTimeout(int seconds) { timeout_ = seconds; }
  Reply Call(const QString& path, const QString& method, const QStringList& args = {}) {
    QStringList a = {"call", "--session", "--timeout", QString::number(timeout_), "--dest", name_,
                     "--object-path", path, "--method", method};
    return Gdbus(a + args);
  }
  Reply App(const QString& member, const QStringList& args = {}) {
    return Call(kApp, QStringLiteral("com.larkspur.Movinta.Application.") + member, args);
  }
  Reply Active(const QString& member, const QStringList& args = {}) {
    return Call(kActive, QStringLiteral("com.larkspur.Movinta.ActiveDocument.") + member, args);
  }
  Reply Get(const QString& path, const QString& iface, const QString& property) {
    return Call(path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                {QStringLiteral("com.larkspur.Movinta.") + iface, property});
  }
  Reply Set(const QString& path, const QString& iface, const QString& property, const QString& value) {
    return Call(path, QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                {QStringLiteral("com.larkspur.Movinta.") + iface, property, value});
  }
  // Through a Qt client, for what gdbus cannot carry on its command line or print: long texts,
  // big pictures.
  QDBusMessage Ask(const QString& path, const QString& iface, const QString& member, const QVariantList& args = {}) {
    static int argc = 1;
    static char name[] = "bus_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    QDBusConnection client = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(name_, path, iface, member);
    call.setArguments(args);
    return client.call(call, QDBus::Block, 120000);
  }

private:
  QProcess process_;
  QString name_;
  bool ready_ = false;
  int timeout_ = 60;
};

class BusTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    QDir().mkpath(Path(QStringLiteral("files")));
  }
  QString Path(const QString& name) const { return home_.path() + QLatin1Char('/') + name; }
  QString Gif(const QString& name, int frames) {
    const QString path = Path(QStringLiteral("files/") + name);
    WriteAnimation(*MakeAnimation(frames), path);
    return path;
  }
  // A picture in gdbus's text form of a byte array.
  static QByteArray Png(int width, int height) { return editor::testing::RedPngBytes(width, height); }
  static QString Bytes(const QByteArray& bytes) {
    QStringList items;
    for (char c : bytes) items << QStringLiteral("0x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("[byte ") + items.join(QStringLiteral(", ")) + QLatin1Char(']');
  }

  QTemporaryDir home_;
};

TEST_F(BusTest, AScriptOpensChangesSavesAndReadsBackAnAnimation) {
  const QString a = Gif(QStringLiteral("a.gif"), 3);
  const QString b = Gif(QStringLiteral("b.gif"), 2);
  Editor editor(home_.path());
  ASSERT_TRUE(editor.Ready());

  EXPECT_EQ(editor.Get(kApp, "Application", "ActiveDocument").Out, QStringLiteral("(<objectpath '/'>,)"));
  // Before the first document the sub-menus that need one are off, and an item that sits in two
  // menus is the item at the path asked for.
  auto menuAt = [&editor](const char* path) { return Paths(editor.App("Menu", {QString::fromUtf8(path)}).Out).value(0); };
  for (const char* path : {"File|Save As", "File|Export"})
    EXPECT_EQ(editor.Get(menuAt(path), "MenuItem", "Enabled").Out, QStringLiteral("(<false>,)")) << path;
  const QString flashSaved = menuAt("File|Save As|Save As Macromedia Flash (.swf)...");
  const QString flashExported = menuAt("File|Export|Save As Macromedia Flash (.swf)...");
  EXPECT_NE(flashSaved, flashExported);
  EXPECT_EQ(editor.Get(flashSaved, "MenuItem", "MenuIndex").Out, QStringLiteral("(<1>,)"));
  EXPECT_EQ(editor.Get(flashExported, "MenuItem", "MenuIndex").Out, QStringLiteral("(<3>,)"));
  EXPECT_EQ(editor.App("OpenFile", {a}).Out, QStringLiteral("(true,)"));
  EXPECT_EQ(editor.Get(kDocuments, "Documents", "Count").Out, QStringLiteral("(<1>,)"));
  EXPECT_EQ(editor.Get(kActive, "ActiveDocument", "FileName").Out, QStringLiteral("(<'%1'>,)").arg(a));
  const QStringList frames = Paths(editor.Call(kFrames, "com.larkspur.Movinta.Frames.Items").Out);
  ASSERT_EQ(frames.size(), 3);
  EXPECT_EQ(Paths(editor.Call(kFrames, "com.larkspur.Movinta.Frames.Frame", {"1"}).Out), QStringList{frames[1]});
  EXPECT_EQ(editor.Call(kFrames, "com.larkspur.Movinta.Frames.Frame", {"3"}).Out, QStringLiteral("(objectpath '/',)"));

  // Frame edits, and values a frame cannot hold.
  EXPECT_TRUE(editor.Set(frames[1], "Frame", "Delay", "<int32 55>").Ok);
  EXPECT_EQ(editor.Get(frames[1], "Frame", "Delay").Out, QStringLiteral("(<55>,)"));
  EXPECT_TRUE(editor.Set(frames[2], "Frame", "Disposal", "<int32 2>").Ok);
  const Reply left = editor.Set(frames[1], "Frame", "Left", "<int32 70000>");
  EXPECT_FALSE(left.Ok);
  EXPECT_TRUE(left.Error.startsWith(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs: "))) << left.Error.toStdString();
  EXPECT_TRUE(editor.Set(frames[1], "Frame", "Left", "<'x'>").Error.startsWith("org.freedesktop.DBus.Error.InvalidArgs"));
  EXPECT_TRUE(editor.Set(frames[1], "Frame", "Empty", "<true>").Error.startsWith("org.freedesktop.DBus.Error.PropertyReadOnly"));
  EXPECT_TRUE(editor.Set(kActive, "ActiveDocument", "NSLoop", "<int32 3>").Ok);
  EXPECT_EQ(editor.Get(kActive, "ActiveDocument", "CanUndo").Out, QStringLiteral("(<true>,)"));
  EXPECT_TRUE(editor.Active("CurrentBitmap").Out.contains(QStringLiteral("0x42, 0x4d")));

  // Saved to its file and exported to another; both read back as changed.
  EXPECT_EQ(editor.Active("Save").Out, QStringLiteral("(true,)"));
  const QString exported = Path(QStringLiteral("files/export.gif"));
  EXPECT_EQ(editor.Active("SaveDocToTempFile", {exported}).Out, QStringLiteral("(true,)"));
  for (const QString& file : {a, exported}) {
    auto image = editor::ReadGifAside(file).Image;
    ASSERT_TRUE(image) << file.toStdString();
    EXPECT_EQ(editor::testing::Delays(*image), (std::vector<int>{10, 55, 30}));
    EXPECT_EQ(image->Images().GetFrame(2)->GraphicControlExtension()->GetDisposal(), 2);
    EXPECT_EQ(editor::GetLoopCount(*image), 3);
  }

  // Deleted frames, undone deletions, switched and closed documents leave stale paths behind.
  editor.Active("DeleteFrame", {"2"});
  EXPECT_TRUE(editor.Get(frames[2], "Frame", "Delay").Error.startsWith("org.freedesktop.DBus.Error.UnknownObject"));
  EXPECT_TRUE(editor.Active("DeleteFrame", {"7"}).Error.startsWith("org.freedesktop.DBus.Error.InvalidArgs"));
  editor.Active("Undo");
  EXPECT_EQ(editor.Get(kFrames, "Frames", "Count").Out, QStringLiteral("(<3>,)"));
  EXPECT_FALSE(editor.Get(frames[2], "Frame", "Delay").Ok);
  EXPECT_EQ(editor.App("OpenFile", {b}).Out, QStringLiteral("(true,)"));
  const Reply stale = editor.Get(frames[0], "Frame", "Delay");
  EXPECT_TRUE(stale.Error.startsWith(
      QStringLiteral("org.freedesktop.DBus.Error.UnknownObject: No frame of the active document is named %1:").arg(frames[0])))
      << stale.Error.toStdString();
  // A name guessed from a frame's place says where the names come from.
  const Reply guessed = editor.Call(kFrames + QStringLiteral("/f0"), "org.freedesktop.DBus.Introspectable.Introspect");
  EXPECT_TRUE(guessed.Error.startsWith(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject: ")));
  EXPECT_TRUE(guessed.Error.contains(QStringLiteral("Frames.Frame(index) and Frames.Items name the frames")))
      << guessed.Error.toStdString();
  const QStringList documents = Paths(editor.Call(kDocuments, "com.larkspur.Movinta.Documents.Items").Out);
  ASSERT_EQ(documents.size(), 2);
  EXPECT_EQ(editor.Get(documents[0], "DocumentCache", "FileName").Out, QStringLiteral("(<'%1'>,)").arg(a));
  EXPECT_EQ(editor.App("TabIndexForFile", {b}).Out, QStringLiteral("(1,)"));
  EXPECT_EQ(editor.Active("Close", {"false"}).Out, QStringLiteral("(true,)"));
  EXPECT_TRUE(editor.Get(documents[1], "DocumentCache", "FileName").Error.startsWith("org.freedesktop.DBus.Error.UnknownObject"));
  EXPECT_EQ(editor.Get(kDocuments, "Documents", "Count").Out, QStringLiteral("(<1>,)"));

  // Pictures go in as any format Qt reads and come out as BMP files; Save All writes them.
  ASSERT_EQ(editor.Get(kActive, "ActiveDocument", "FileName").Out, QStringLiteral("(<'%1'>,)").arg(a));
  const QString png = Bytes(Png(4, 3));
  EXPECT_EQ(editor.Active("AddFrameNoPrompts", {png, "40"}).Out, QStringLiteral("(true,)"));
  const QStringList now = Paths(editor.Call(kFrames, "com.larkspur.Movinta.Frames.Items").Out);
  ASSERT_EQ(now.size(), 4);
  EXPECT_EQ(editor.Call(now[0], "com.larkspur.Movinta.Frame.SetBitmap", {Bytes(Png(2, 2))}).Out, QStringLiteral("(true,)"));
  EXPECT_EQ(editor.Get(now[0], "Frame", "Width").Out, QStringLiteral("(<2>,)"));
  EXPECT_TRUE(editor.Call(now[3], "com.larkspur.Movinta.Frame.GetBitmap").Out.contains(QStringLiteral("0x42, 0x4d")));
  EXPECT_EQ(editor.App("SaveAll").Out, QStringLiteral("(true,)"));
  auto saved = editor::ReadGifAside(a).Image;
  ASSERT_TRUE(saved);
  EXPECT_EQ(editor::testing::Delays(*saved), (std::vector<int>{40, 10, 55, 30})) << "added at the selected frame";

  // Menus, texts and waiting.
  EXPECT_EQ(editor.App("MenuExists", {"File|Open..."}).Out, QStringLiteral("(true,)"));
  const QString menu = editor.App("Menu", {"File|Open..."}).Out;
  EXPECT_TRUE(menu.startsWith(QStringLiteral("(objectpath '/com/larkspur/Movinta/Menus/m"))) << menu.toStdString();
  EXPECT_EQ(editor.App("Menu", {"File|Open..."}).Out, menu) << "one path per item";
  EXPECT_EQ(editor.App("Menu", {"Edit|Nothing"}).Error,
            QStringLiteral("com.larkspur.Movinta.Error.NoSuchMenu: MenuEdit|Nothingdoes not exist!"));
  EXPECT_EQ(editor.App("ExtractFilePath", {"b.gif"}).Out, QStringLiteral("('',)"));
  EXPECT_TRUE(editor.App("Wait", {"int32 -1"}).Error.startsWith("org.freedesktop.DBus.Error.InvalidArgs"));
  EXPECT_TRUE(editor.App("Wait", {"50"}).Ok);
  EXPECT_EQ(editor.App("GetImageSize", {b}).Out, QStringLiteral("(true, 3, 4)"));
  EXPECT_EQ(editor.App("GetImageSize", {Path("nothing.png")}).Out, QStringLiteral("(false, 0, 0)"));
  EXPECT_TRUE(editor.App("NoSuchMember").Error.startsWith("org.freedesktop.DBus.Error.UnknownMethod"));
  EXPECT_TRUE(editor.Call(kRoot + "/Nowhere", "org.freedesktop.DBus.Properties.GetAll", {"x"}).Error.startsWith(
      "org.freedesktop.DBus.Error.UnknownObject"));

  // The type library, as introspection: members with their dispatch ids, and the children.
  const QString xml = editor.Call(kApp, "org.freedesktop.DBus.Introspectable.Introspect").Out;
  EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"hWnd\" type=\"t\" access=\"read\">")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<annotation name=\"com.larkspur.Movinta.DispId\" value=\"52\"/>")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<arg name=\"nWidth\" type=\"i\" direction=\"out\"/>")));
  EXPECT_FALSE(xml.contains(QStringLiteral("PropertiesChanged"))) << "a signal never sent is not offered";
  EXPECT_TRUE(editor.Call(kDocuments, "org.freedesktop.DBus.Introspectable.Introspect").Out.contains(
      QStringLiteral("<node name=\"%1\"/>").arg(documents[0].section('/', -1))));

  EXPECT_TRUE(editor.Set(kActive, "ActiveDocument", "Modified", "<false>").Ok);
  EXPECT_TRUE(editor.App("Quit").Ok);
  EXPECT_TRUE(editor.Ended(30000)) << "Quit closes the editor";
}

const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// A script learns from a refusal the range a place or size may take, and the window goes exactly
// where it asks at either end of it, on a 1280 x 720 screen at a whole scale and at a fractional
// one (where the main window's own smallest size is more than the least a window may have).
TEST_F(BusTest, AWindowPutAtEitherEndOfTheRangeAScriptMaySetLandsThere) {
  const QString screens = Path(QStringLiteral("screens.json"));
  QFile file(screens);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"windowFrameMargins": true, "screens": [{"name": "wide", "x": 0, "y": 0,
               "width": 1280, "height": 720, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  file.close();
  for (const char* scale : {"1", "1.5"}) {
    SCOPED_TRACE(scale);
    Editor editor(home_.path(), {QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + screens,
                                 QStringLiteral("QT_SCALE_FACTOR=") + QLatin1String(scale)});
    ASSERT_TRUE(editor.Ready());
    auto get = [&editor](const QString& member) {
      const Reply r = editor.Get(kApp, "Application", member);
      const auto m = QRegularExpression(QStringLiteral("^\\(<(-?\\d+)>,\\)$")).match(r.Out);
      EXPECT_TRUE(m.hasMatch()) << member.toStdString() << ": " << r.Out.toStdString() << r.Error.toStdString();
      return m.captured(1).toInt();
    };
    auto set = [&editor](const QString& member, int value) {
      return editor.Set(kApp, "Application", member, QStringLiteral("<int32 %1>").arg(value));
    };
    // The range as the refusal of a value far outside it names it.
    auto range = [&set](const QString& member) {
      const Reply r = set(member, INT_MIN);
      EXPECT_FALSE(r.Ok) << member.toStdString();
      const auto m = QRegularExpression(QStringLiteral("between (-?\\d+) and (-?\\d+)")).match(r.Error);
      EXPECT_TRUE(m.hasMatch()) << r.Error.toStdString();
      return std::pair(m.captured(1).toInt(), m.captured(2).toInt());
    };
    const std::pair<QString, QString> sides[] = {{QStringLiteral("Width"), QStringLiteral("Left")},
                                                 {QStringLiteral("Height"), QStringLiteral("Top")}};
    for (const auto& [size, place] : sides) {
      const auto [smallest, largest] = range(size);
      for (const int length : {largest, smallest}) {
        SCOPED_TRACE((size + QStringLiteral(" %1").arg(length)).toStdString());
        EXPECT_TRUE(set(size, length).Ok);
        EXPECT_EQ(get(size), length);
        const auto [first, last] = range(place);
        EXPECT_FALSE(set(place, last + 1).Ok);
        for (const int at : {last, first}) {
          EXPECT_TRUE(set(place, at).Ok) << place.toStdString() << ' ' << at;
          EXPECT_EQ(get(place), at) << place.toStdString();
          EXPECT_EQ(get(size), length);
        }
      }
    }
  }
}

// An 8-bit picture of 8192 x 8192 or more is past the 64 MiB the bus carries in one array; the
// bus library ends a program that hands it one.
TEST_F(BusTest, APictureThatTheBusCannotCarryIsRefusedAndTheEditorKeepsItsDocuments) {
  // One colour packs a big frame into a tiny file.
  const QString over = Path(QStringLiteral("files/over.gif")), under = Path(QStringLiteral("files/under.gif"));
  WriteAnimation(*MakeAnimation(1, 8200, 8200), over);
  WriteAnimation(*MakeAnimation(1, 8100, 8100), under);
  ASSERT_LT(QFileInfo(over).size(), 200 * 1024);
  Editor editor(home_.path());
  ASSERT_TRUE(editor.Ready());
  ASSERT_EQ(editor.App("OpenFile", {under}).Out, QStringLiteral("(true,)"));
  ASSERT_EQ(editor.App("OpenFile", {over}).Out, QStringLiteral("(true,)"));

  struct Asked {
    QString Path, Iface, Member;
  };
  auto pictureCalls = [&editor] {
    const QString frame = Paths(editor.Call(kFrames, "com.larkspur.Movinta.Frames.Frame", {"0"}).Out).value(0);
    return std::vector<Asked>{{kActive, QStringLiteral("com.larkspur.Movinta.ActiveDocument"), QStringLiteral("CurrentBitmap")},
                              {frame, QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("GetBitmap")}};
  };
  for (const Asked& a : pictureCalls()) {
    SCOPED_TRACE(a.Member.toStdString());
    const QDBusMessage answer = editor.Ask(a.Path, a.Iface, a.Member);
    EXPECT_EQ(answer.errorName().toStdString(), automation::bus::kLimitsExceeded) << answer.errorMessage().toStdString();
    EXPECT_TRUE(answer.errorMessage().startsWith(QStringLiteral("The answer to %1 does not fit in a bus message: it holds ").arg(a.Member)))
        << answer.errorMessage().toStdString();
    EXPECT_TRUE(answer.errorMessage().contains(QStringLiteral("(64 MiB) in one array"))) << answer.errorMessage().toStdString();
  }
  // Still there, with both documents as they were.
  EXPECT_EQ(editor.Get(kDocuments, "Documents", "Count").Out, QStringLiteral("(<2>,)"));
  EXPECT_EQ(editor.Get(kActive, "ActiveDocument", "FileName").Out, QStringLiteral("(<'%1'>,)").arg(over));
  EXPECT_EQ(editor.Get(kActive, "ActiveDocument", "Modified").Out, QStringLiteral("(<false>,)"));

  // A frame just under the limit comes out whole.
  ASSERT_EQ(editor.App("IsFileOpen", {under}).Out, QStringLiteral("(true,)"));
  for (const Asked& a : pictureCalls()) {
    SCOPED_TRACE(a.Member.toStdString());
    const QDBusMessage answer = editor.Ask(a.Path, a.Iface, a.Member);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    const QByteArray bmp = answer.arguments().value(0).toByteArray();
    ASSERT_GT(bmp.size(), 8100 * 8100);
    // The file's header: its size, and the picture's width and height.
    auto field = [&bmp](int at) { return qFromLittleEndian<qint32>(bmp.constData() + at); };
    EXPECT_TRUE(bmp.startsWith("BM"));
    EXPECT_EQ(field(2), bmp.size());
    EXPECT_EQ(field(18), 8100);
    EXPECT_EQ(std::abs(field(22)), 8100);
  }
  EXPECT_EQ(editor.Get(kDocuments, "Documents", "Count").Out, QStringLiteral("(<2>,)"));
}

// A file of a million empty extension blocks (3 MB) opens, is asked about and closes in moments:
// reading, writing, copying and freeing the blocks each take one pass over them.
TEST_F(BusTest, AFileOfAMillionExtensionBlocksOpensAndClosesInMoments) {
  const QString other = Gif(QStringLiteral("other.gif"), 2);
  const QString many = Path(QStringLiteral("files/many.gif"));
  {
    QByteArray bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
    bytes.reserve(3'000'100);
    for (int i = 0; i < 1'000'000; ++i) bytes.append("\x21\xFE\x00", 3);
    // One 1 x 1 frame of colour 0 and the trailer.
    bytes.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
    QFile file(many);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  Editor editor(home_.path());
  ASSERT_TRUE(editor.Ready());
  ASSERT_EQ(editor.App("OpenFile", {other}).Out, QStringLiteral("(true,)"));
  // Each call is answered well within this; a pass per block over the list took minutes.
  editor.SetTimeout(15);
  EXPECT_EQ(editor.App("OpenFile", {many}).Out, QStringLiteral("(true,)"));
  EXPECT_EQ(editor.App("IsImageAnimation", {many}).Out, QStringLiteral("(false,)"));
  EXPECT_EQ(editor.Active("Close", {"false"}).Out, QStringLiteral("(true,)"));
  // The document left is brought back after the close has answered; a script asking meanwhile is
  // told the editor is busy and asks again, as this does.
  Reply name;
  for (int tries = 0; tries < 150; ++tries) {
    name = editor.Get(kActive, "ActiveDocument", "FileName");
    if (!name.Error.contains(QStringLiteral("Error.Busy"))) break;
    QThread::msleep(100);
  }
  EXPECT_EQ(name.Out, QStringLiteral("(<'%1'>,)").arg(other)) << name.Error.toStdString();
  EXPECT_EQ(editor.Get(kDocuments, "Documents", "Count").Out, QStringLiteral("(<1>,)"));
}

// A path no file can have, however long, is refused before the editor acts on it.
TEST_F(BusTest, APathLongerThanAPathCanBeIsRefusedAtOnce) {
  const QString a = Gif(QStringLiteral("a.gif"), 3);
  Editor editor(home_.path());
  ASSERT_TRUE(editor.Ready());
  ASSERT_EQ(editor.App("OpenFile", {a}).Out, QStringLiteral("(true,)"));
  const QString app = QStringLiteral("com.larkspur.Movinta.Application"), active = QStringLiteral("com.larkspur.Movinta.ActiveDocument");
  const struct {
    QString Path, Iface, Member;
  } calls[] = {
      {kApp, app, QStringLiteral("OpenFile")},          {kApp, app, QStringLiteral("IsFileOpen")},
      {kApp, app, QStringLiteral("IsImageAnimation")},  {kApp, app, QStringLiteral("GetImageSize")},
      {kApp, app, QStringLiteral("LoadThumbnails")},    {kApp, app, QStringLiteral("ShellToApp")},
      {kApp, app, QStringLiteral("ShellToAppAndWait")}, {kApp, app, QStringLiteral("TabIndexForFile")},
      {kApp, app, QStringLiteral("ExtractFileName")},   {kApp, app, QStringLiteral("ExtractFilePath")},
      {kActive, active, QStringLiteral("ImportFromAVI")}, {kActive, active, QStringLiteral("SaveDocToTempFile")},
  };
  const QString overLimit = QLatin1Char('/') + QString(PATH_MAX - 1, QLatin1Char('a'));
  const QString tenMegabytes = QString(10 * 1024 * 1024, QLatin1Char('a'));
  for (const QString& path : {overLimit, tenMegabytes}) {
    for (const auto& c : calls) {
      SCOPED_TRACE(c.Member.toStdString() + " " + std::to_string(path.size()));
      const QDBusMessage answer = editor.Ask(c.Path, c.Iface, c.Member, {path});
      EXPECT_EQ(answer.errorName().toStdString(), kInvalidArgs.toStdString());
      EXPECT_EQ(answer.errorMessage().toStdString(),
                QStringLiteral("The path is %1 bytes long; a path on this system has at most %2 bytes")
                    .arg(path.size())
                    .arg(PATH_MAX - 1)
                    .toStdString());
    }
    const QDBusMessage folder = editor.Ask(kApp, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                           {app, QStringLiteral("CurrentFolder"), QVariant::fromValue(QDBusVariant(path))});
    EXPECT_EQ(folder.errorName().toStdString(), kInvalidArgs.toStdString()) << folder.errorMessage().toStdString();
  }
  // The longest path a file can have is taken.
  const QString longest = overLimit.chopped(1);
  EXPECT_EQ(editor.Ask(kApp, app, QStringLiteral("TabIndexForFile"), {longest}).arguments().value(0), QVariant(-1));
  EXPECT_EQ(editor.Ask(kApp, app, QStringLiteral("ExtractFileName"), {longest}).arguments().value(0),
            QVariant(longest.mid(1)));
  EXPECT_EQ(editor.Get(kDocuments, "Documents", "Count").Out, QStringLiteral("(<1>,)"));
  EXPECT_EQ(editor.Get(kActive, "ActiveDocument", "Modified").Out, QStringLiteral("(<false>,)"));
}

// A text the window is to show is laid out before it shows: ten megabytes of it held the window
// for minutes. One too long to show is refused at once, and one that can be shown still is.
TEST_F(BusTest, ATextTooLongToShowIsRefusedAtOnce) {
  Editor editor(home_.path());
  ASSERT_TRUE(editor.Ready());
  const QString app = QStringLiteral("com.larkspur.Movinta.Application");
  const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
  const QString menuIface = QStringLiteral("com.larkspur.Movinta.MenuItem");
  const QString item = Paths(editor.App("Menu", {"File|Open..."}).Out).value(0);
  ASSERT_FALSE(item.isEmpty());
  const QString caption = editor.Get(item, "MenuItem", "Caption").Out;
  auto asks = [&](const QString& text) {
    const QVariant shown = QVariant::fromValue(QDBusVariant(text));
    return std::vector<std::pair<const char*, QDBusMessage>>{
        {"MessageBox text", editor.Ask(kApp, app, QStringLiteral("MessageBox"), {text, QStringLiteral("c"), 0})},
        {"MessageBox caption", editor.Ask(kApp, app, QStringLiteral("MessageBox"), {QStringLiteral("t"), text, 0})},
        {"InputBox prompt", editor.Ask(kApp, app, QStringLiteral("InputBox"), {QStringLiteral("c"), text, QString()})},
        {"InputBox default", editor.Ask(kApp, app, QStringLiteral("InputBox"), {QStringLiteral("c"), QString(), text})},
        {"SetStatusText", editor.Ask(kApp, app, QStringLiteral("SetStatusText"), {text})},
        {"Caption", editor.Ask(item, properties, QStringLiteral("Set"), {menuIface, QStringLiteral("Caption"), shown})},
        {"Hint", editor.Ask(item, properties, QStringLiteral("Set"), {menuIface, QStringLiteral("Hint"), shown})},
        {"ShortCut", editor.Ask(item, properties, QStringLiteral("Set"), {menuIface, QStringLiteral("ShortCut"), shown})},
    };
  };
  for (const int length : {10 * 1024 * 1024, 32769}) {
    for (const auto& [what, answer] : asks(QString(length, QLatin1Char('a')))) {
      SCOPED_TRACE(std::string(what) + " " + std::to_string(length));
      EXPECT_EQ(answer.errorName().toStdString(), kInvalidArgs.toStdString());
      EXPECT_EQ(answer.errorMessage().toStdString(),
                QStringLiteral("The text is %1 characters long; the editor shows at most 32768").arg(length).toStdString());
    }
  }
  EXPECT_EQ(editor.Get(item, "MenuItem", "Caption").Out, caption);
  // As long as can be shown: a status text and a caption are taken.
  const QString longest(32768, QLatin1Char('a'));
  EXPECT_EQ(editor.Ask(kApp, app, QStringLiteral("SetStatusText"), {longest}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(editor.Ask(item, properties, QStringLiteral("Set"),
                       {menuIface, QStringLiteral("Caption"), QVariant::fromValue(QDBusVariant(longest))})
                .type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(editor.Get(item, "MenuItem", "Caption").Out, QStringLiteral("(<'%1'>,)").arg(longest));
}

TEST_F(BusTest, RegisteringWritesTheServiceThatTheBusStartsOnDemand) {
  const QString data = Path(QStringLiteral("data"));
  const QString service = data + QStringLiteral("/dbus-1/services/com.larkspur.Movinta.service");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), data);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
  env.insert(QStringLiteral("TMPDIR"), home_.path());
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  auto run = [&env](const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(180000)) p.kill();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };

  ASSERT_EQ(run(QStringLiteral(MOVINTA_EDITOR), {QStringLiteral("--regserver")}), 0) << "no display is needed";
  EXPECT_EQ(QString::fromUtf8(editor::testing::FileBytes(service)),
            QStringLiteral("[D-BUS Service]\nName=com.larkspur.Movinta\nExec=%1 --automation\n")
                .arg(QFileInfo(QStringLiteral(MOVINTA_EDITOR)).absoluteFilePath()));

  // A bus of its own, which reads the service folder when it starts: asking for the name starts
  // the editor, which answers and then quits.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The started editor is ended by Quit, or killed when it does not go, so none outlives the test.
  const QString script = QStringLiteral(
      "app='--dest com.larkspur.Movinta --object-path /com/larkspur/Movinta/Application'\n"
      "gdbus call --session --timeout 120 $app --method org.freedesktop.DBus.Properties.Get "
      "com.larkspur.Movinta.Application VersionText > '%1' || status=1\n"
      "pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.GetConnectionUnixProcessID com.larkspur.Movinta | tr -dc 0-9)\n"
      "gdbus call --session $app --method com.larkspur.Movinta.Application.Quit || status=1\n"
      "for i in $(seq 300); do [ -n \"$pid\" ] && kill -0 \"$pid\" 2>/dev/null || break; sleep 0.1; done\n"
      "[ -n \"$pid\" ] && kill -0 \"$pid\" 2>/dev/null && { kill -9 \"$pid\"; status=1; }\n"
      "exit ${status:-0}\n")
                             .arg(Path(QStringLiteral("answer")));
  EXPECT_EQ(run(QStringLiteral("dbus-run-session"), {"--", "sh", "-c", script}), 0);
  EXPECT_EQ(QString::fromUtf8(editor::testing::FileBytes(Path(QStringLiteral("answer")))).trimmed(),
            QStringLiteral("(<'4.0'>,)"));

  ASSERT_EQ(run(QStringLiteral(MOVINTA_EDITOR), {QStringLiteral("--unregserver")}), 0);
  EXPECT_FALSE(QFile::exists(service));
  EXPECT_EQ(run(QStringLiteral(MOVINTA_EDITOR), {QStringLiteral("--unregserver")}), 0) << "nothing left to remove";
}

// A script's bitmap past the limits is told too large with its size, also one past the largest
// picture Qt's reader measures; the document keeps its frames.
TEST_F(BusTest, AScriptsBitmapPastTheLimitsIsToldTooLargeWithItsSize) {
  // A black two-colour bitmap: its headers, then rows of zeros.
  auto bitmap = [](int width, int height) {
    const qint64 stride = ((qint64(width) + 31) / 32) * 4;
    QByteArray bytes(14 + 40 + 8 + stride * height, '\0');
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(bytes.size()), p + 2);
    qToLittleEndian<quint32>(14 + 40 + 8, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(1, p + 28);
    return bytes;
  };
  const QString a = Gif(QStringLiteral("a.gif"), 2);
  Editor editor(home_.path());
  ASSERT_TRUE(editor.Ready());
  ASSERT_EQ(editor.App("OpenFile", {a}).Out, QStringLiteral("(true,)"));
  for (const QSize size : {QSize(17000, 16000), QSize(70000, 3)}) {
    SCOPED_TRACE(size.width());
    const QDBusMessage answer = editor.Ask(kActive, QStringLiteral("com.larkspur.Movinta.ActiveDocument"),
                                           QStringLiteral("AddFrameNoPrompts"), {bitmap(size.width(), size.height()), 10});
    EXPECT_EQ(answer.errorName().toStdString(), kInvalidArgs.toStdString()) << answer.errorMessage().toStdString();
    EXPECT_EQ(answer.errorMessage().toStdString(),
              QStringLiteral("The picture is too large: %1 x %2").arg(size.width()).arg(size.height()).toStdString());
  }
  EXPECT_EQ(editor.Get(kFrames, "Frames", "Count").Out, QStringLiteral("(<2>,)"));
}

// A call is served whatever its size, and one whose arguments pass what the editor takes (65 MiB),
// in one string or two, is refused as past the limit. The bus library pauses reading while 63 MiB of
// calls are held; after any of these calls, the next call of another client is answered at once.
TEST_F(BusTest, ACallOfAnySizeLeavesTheEditorAnsweringTheNextClientAtOnce) {
  const QString a = Gif(QStringLiteral("a.gif"), 2);
  Editor editor(home_.path());
  ASSERT_TRUE(editor.Ready());
  ASSERT_EQ(editor.App("OpenFile", {a}).Out, QStringLiteral("(true,)"));
  const QString app = QStringLiteral("com.larkspur.Movinta.Application");
  const QString active = QStringLiteral("com.larkspur.Movinta.ActiveDocument");
  const QString taken(67 * 1000 * 1000, QLatin1Char('m')), big(70 * 1000 * 1000, QLatin1Char('a')),
      half(60 * 1000 * 1000, QLatin1Char('b'));
  const struct {
    const char* Name;
    QString Path, Iface, Member;
    QVariantList Args;
    bool Refused;
  } calls[] = {
      {"MenuExists, 67 MB", kApp, app, QStringLiteral("MenuExists"), {taken}, false},
      {"MenuExists, 70 MB", kApp, app, QStringLiteral("MenuExists"), {big}, true},
      {"OpenFile, 70 MB", kApp, app, QStringLiteral("OpenFile"), {big}, true},
      {"HTMLCode, 120 MB over two strings", kActive, active, QStringLiteral("HTMLCode"), {half, half, 0}, true},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.Name);
    const QDBusMessage answer = editor.Ask(c.Path, c.Iface, c.Member, c.Args);
    if (c.Refused) {
      EXPECT_EQ(answer.errorName().toStdString(), automation::bus::kLimitsExceeded) << answer.errorMessage().toStdString();
      EXPECT_TRUE(answer.errorMessage().startsWith(QStringLiteral("The call to %1 takes ").arg(c.Member)))
          << answer.errorMessage().toStdString();
      EXPECT_TRUE(answer.errorMessage().endsWith(QStringLiteral("at most 68157440 bytes (65 MiB) in one call")))
          << answer.errorMessage().toStdString();
    } else {
      EXPECT_EQ(answer.arguments(), QVariantList{false}) << answer.errorMessage().toStdString();
    }
    // Another client, given a second for its answer.
    QElapsedTimer clock;
    clock.start();
    const Reply version = Gdbus({"call", "--session", "--timeout", "1", "--dest", editor.Name(), "--object-path", kApp,
                                 "--method", "org.freedesktop.DBus.Properties.Get", app, "VersionText"});
    EXPECT_EQ(version.Out, QStringLiteral("(<'4.0'>,)")) << version.Error.toStdString();
    EXPECT_LT(clock.elapsed(), 1000);
  }
  EXPECT_EQ(editor.Get(kDocuments, "Documents", "Count").Out, QStringLiteral("(<1>,)"));
}

}  // namespace
}  // namespace movinta
