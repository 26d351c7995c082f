// GIFs other programs write, opened by a client over the session bus as a script opens them and on
// the user's roads, saved by the user's Save and by a script's, and each saved file read back frame
// by frame against what ImageMagick plays from the original.
#include "automation/wiring/editor_automation.h"
#include "editor/model/registry.h"
#include "editor/model/working_image.h"
#include "tests/automation/bus_app_fixture.h"
#include "tests/gif/compositor.h"
#include "tests/gif/fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

namespace movinta::editor {
namespace {

using giftest::Bytes;

using testing::kActive;
using testing::kActiveIface;
using testing::kApp;
using testing::kAppIface;
const QString kConvert = QStringLiteral("/usr/bin/convert-im6.q16");

// The frames as a viewer plays them: each one's whole screen as RGBA, and its delay.
struct Played {
  Bytes Rgba;
  std::vector<int> Delays;
  bool operator==(const Played&) const = default;
};

void PrintTo(const Played& p, std::ostream* os) {
  *os << p.Rgba.size() << " bytes, delays";
  for (int d : p.Delays) *os << ' ' << d;
}

Played Ours(const QString& path) {
  gif::TGIFImage image;
  image.LoadFromFile(path.toStdString());
  Played p;
  for (const giftest::Frame& f : giftest::Composite(image, true)) {
    p.Rgba.insert(p.Rgba.end(), f.rgba.begin(), f.rgba.end());
    p.Delays.push_back(f.delay);
  }
  return p;
}

QByteArray Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  return process.readAllStandardOutput();
}

Played ImageMagick(const QString& path) {
  Played p;
  const QByteArray rgba = Run(kConvert, {path, QStringLiteral("-coalesce"), QStringLiteral("-depth"), QStringLiteral("8"),
                                         QStringLiteral("rgba:-")});
  p.Rgba.assign(rgba.begin(), rgba.end());
  for (const QByteArray& d : Run(kConvert, {path, QStringLiteral("-format"), QStringLiteral("%T\\n"), QStringLiteral("info:")})
                                 .split('\n'))
    if (!d.isEmpty()) p.Delays.push_back(d.toInt());
  return p;
}

class PeerFilesAppTest : public testing::BusAppTest {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    if (!QFileInfo::exists(kConvert)) GTEST_SKIP() << "ImageMagick not installed";
    OpenServed(QStringLiteral("peer-files-client"));
  }
  QString Write(const QString& name, const Bytes& bytes) {
    const QString path = Path(name);
    testing::WriteBytes(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    return path;
  }
};

// Pictures of 40 x 24 over a table of 256 colours.
const int kW = 40, kH = 24;
Bytes Photo(int shift) {
  Bytes p(kW * kH);
  for (int i = 0; i < kW * kH; ++i)
    p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % kW) / 3 + (i / kW) * 2 + (i * 7 % 5) + shift);
  return p;
}
std::vector<std::uint32_t> Ramp() {
  std::vector<std::uint32_t> ramp(256);
  for (std::uint32_t i = 0; i < 256; ++i) ramp[i] = i << 16 | (255 - i) << 8 | (i * 3 & 0xFF);
  return ramp;
}

// Each file opens over the bus without a word, in a document of its own, and shows frame by frame
// what ImageMagick plays; a script's save and the user's Save both write what it plays, with the
// delay the user gave the frame that has two control blocks. Closing the others raises nothing.
TEST_F(PeerFilesAppTest, OtherEncodersFilesOpenOverTheBusAndEverySaveKeepsWhatTheyPlay) {
  using namespace giftest;
  const Bytes small = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
  const Bytes reversed(small.rbegin(), small.rend());
  struct Case {
    const char* name;
    Bytes file;
    int editedDelay;  // given to frame 0 before saving; 0: none
  } cases[] = {
      {"wide-codes.gif",
       Cat({Header(kW, kH, Ramp()), GraphicControl(0x04, 10, 0), CodedImage(kW, kH, Photo(0), 11),
            GraphicControl(0x04, 10, 0), CodedImage(kW, kH, Photo(60), 9), Bytes{0x3B}}),
       0},
      {"no-table.gif",
       Cat({Header(4, 3, {}), GraphicControl(0x04, 7, 0), Image(0, 0, 4, 3, small, {}, false, 3),
            GraphicControl(0x04, 7, 0), Image(0, 0, 4, 3, reversed, {}, false, 3), Bytes{0x3B}}),
       0},
      {"two-blocks.gif",
       Cat({Header(4, 3, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}), GraphicControl(0x04, 20, 0),
            GraphicControl(0x04, 30, 0), Image(0, 0, 4, 3, small), GraphicControl(0x04, 40, 0), Image(0, 0, 4, 3, reversed),
            Bytes{0x3B}}),
       55},
  };
  TfrmMain& main = *main_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(QString::fromLatin1(c.name), c.file);
    Played peers = ImageMagick(path);
    ASSERT_FALSE(peers.Delays.empty());
    EXPECT_EQ(Ours(path), peers) << "the library reads the original otherwise";

    const int before = main.Documents().Count();
    messages_.Shown.clear();
    const QDBusMessage opened = Call(kApp, kAppIface, QStringLiteral("OpenFile"), {path});
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    EXPECT_TRUE(opened.arguments().value(0).toBool());
    EXPECT_EQ(main.Documents().Count(), before + 1);
    EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown.front().Text.toStdString();
    TMDIChild* d = main.Documents().Active();
    ASSERT_TRUE(d);
    // Every frame can be selected and shown.
    for (int f = 0; f < SharedImage()->Images().GetCount(); ++f) main.ShowFrame(f);
    main.WindowFor(d)->grab();
    EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown.front().Text.toStdString();

    if (c.editedDelay) {
      testing::EditDelay(*d, 0, c.editedDelay);
      peers.Delays[0] = c.editedDelay;
    }
    const QString script = Path(QStringLiteral("script-") + QString::fromLatin1(c.name));
    const QDBusMessage saved = Call(kActive, kActiveIface, QStringLiteral("SaveDocToTempFile"), {script});
    ASSERT_EQ(saved.type(), QDBusMessage::ReplyMessage) << saved.errorMessage().toStdString();
    EXPECT_TRUE(saved.arguments().value(0).toBool());
    EXPECT_EQ(Ours(script), peers) << "the script's save reads back otherwise";
    EXPECT_EQ(ImageMagick(script), peers) << "ImageMagick plays the script's save otherwise";

    main.FileSaveExecute();
    EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown.front().Text.toStdString();
    EXPECT_FALSE(d->Modified);
    EXPECT_EQ(Ours(path), peers) << "the user's save reads back otherwise";
    EXPECT_EQ(ImageMagick(path), peers) << "ImageMagick plays the user's save otherwise";
  }
  messages_.Shown.clear();
  while (main.Documents().Count() > 0) ASSERT_TRUE(main.Documents().Close(main.Documents().At(0)));
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown.front().Text.toStdString();
}

// Image data with a minimum code size no decoder reads (12) is told as the file opens, once, on
// every road, whatever the warnings setting (off here, as by default), and the file opens with
// the rest of its frames. Other documents opening and closing afterwards raise nothing.
TEST_F(PeerFilesAppTest, ImageDataNoDecoderReadsIsToldOnceOnEveryRoad) {
  using namespace giftest;
  TfrmMain& main = *main_;
  const Bytes bad = Cat({Header(4, 3, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}), GraphicControl(0x04, 10, 0),
                         Image(0, 0, 4, 3, Bytes(12, 1)), GraphicControl(0x04, 10, 0),
                         Bytes{0x2C, 0, 0, 0, 0, 4, 0, 3, 0, 0, 12, 2, 0x55, 0x55, 0}, Bytes{0x3B}});
  const QString other = Gif(QStringLiteral("other.gif"), 2);
  const QString told = QStringLiteral("frame 2 has an LZW minimum code size of 12");
  const std::vector<std::pair<const char*, std::function<void(const QString&)>>> roads = {
      {"bus",
       [&](const QString& p) {
         const QDBusMessage r = Call(kApp, kAppIface, QStringLiteral("OpenFile"), {p});
         EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
       }},
      {"menu",
       [&](const QString& p) {
         main.ChooseOpenFiles = [p](const QString&, const QString&) { return QStringList{p}; };
         main.FileOpenExecute();
       }},
      {"drop",
       [&](const QString& p) {
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(p)});
         EXPECT_TRUE(testing::DropOn(main, data));
         QCoreApplication::processEvents();  // the file opens once the drop has ended
       }},
      {"recent files",
       [&](const QString& p) {
         main.AddRecentFile(p);
         main.RecentFileClick(main.RecentFilesMenu()->actions()[0]);
       }},
  };
  int n = 0;
  for (const auto& [road, open] : roads) {
    SCOPED_TRACE(road);
    const QString path = Write(QStringLiteral("bad%1.gif").arg(n++), bad);
    messages_.Shown.clear();
    open(path);
    ASSERT_EQ(main.Documents().Count(), 1);
    EXPECT_EQ(main.Documents().Active()->FileName, path);
    EXPECT_EQ(messages_.Count(told), 1);
    EXPECT_EQ(messages_.Shown.size(), 1u);
    ASSERT_NE(main.OpenFile(other), nullptr);
    while (main.Documents().Count() > 0) ASSERT_TRUE(main.Documents().Close(main.Documents().At(0)));
    EXPECT_EQ(messages_.Shown.size(), 1u) << messages_.Shown.back().Text.toStdString();
  }
  SCOPED_TRACE("command line");
  const QString path = Write(QStringLiteral("bad-command-line.gif"), bad);
  server_.reset();
  CloseMain();
  messages_.Shown.clear();
  TfrmMain& again = OpenMain(path);
  QCoreApplication::processEvents();
  ASSERT_EQ(again.Documents().Count(), 1);
  EXPECT_EQ(messages_.Count(told), 1);
  EXPECT_EQ(messages_.Shown.size(), 1u);
}

using PeerFilesShowingTest = testing::AppTest;

// With warnings on, the refused code size is told once all the same, in the open's own words: the
// library's warning for the same frame is not raised beside it.
TEST_F(PeerFilesShowingTest, ImageDataNoDecoderReadsIsToldOnceWithWarningsOn) {
  using namespace giftest;
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("Warnings"), QString(), true, 1);
  TfrmMain& main = OpenMain();
  const Bytes bad = Cat({Header(4, 3, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}), GraphicControl(0x04, 10, 0),
                         Image(0, 0, 4, 3, Bytes(12, 1)), GraphicControl(0x04, 10, 0),
                         Bytes{0x2C, 0, 0, 0, 0, 4, 0, 3, 0, 0, 12, 2, 0x55, 0x55, 0}, Bytes{0x3B}});
  const QString path = Path(QStringLiteral("bad.gif"));
  testing::WriteBytes(path, QByteArray(reinterpret_cast<const char*>(bad.data()), static_cast<qsizetype>(bad.size())));
  // Were the library's box raised, Ignore lets the open go on to the second one.
  messages_.Answers = {mrIgnore, mrIgnore};
  ASSERT_NE(main.OpenFile(path), nullptr);
  EXPECT_EQ(messages_.Count(QStringLiteral("frame 2 has an LZW minimum code size of 12")), 1);
  ASSERT_EQ(messages_.Shown.size(), 1u) << messages_.Shown.front().Text.toStdString();
}

// With warnings on, a frame whose transparent index lies past its table asks as it is first shown;
// Abort ends the showing. The document does not stay behind (to be shown, and to ask, again
// whenever another one closes): the open fails with the cause told once, and the document that
// was in front comes back.
TEST_F(PeerFilesShowingTest, AShowingAbortedAsTheFileOpensLeavesNoDocumentBehind) {
  using namespace giftest;
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("Warnings"), QString(), true, 1);
  TfrmMain& main = OpenMain();
  ASSERT_NE(main.OpenFile(Gif(QStringLiteral("first.gif"), 2)), nullptr);
  const Bytes bytes = Cat({Header(4, 3, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}), GraphicControl(0x05, 10, 9),
                           Image(0, 0, 4, 3, Bytes(12, 1)), GraphicControl(0x05, 10, 9), Image(0, 0, 4, 3, Bytes(12, 2)),
                           Bytes{0x3B}});
  const QString odd = Path(QStringLiteral("odd.gif"));
  testing::WriteBytes(odd, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  messages_.Answers = {mrAbort};
  // What escapes the open ends where the program's event loop catches it.
  bool opened = true;
  try {
    opened = main.OpenGifDocument(odd);
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(opened);
  EXPECT_EQ(main.Documents().Count(), 1);
  EXPECT_EQ(main.Documents().FindOpenDocument(odd), -1);
  EXPECT_EQ(messages_.Count(QStringLiteral("This process has been aborted.")), 1);
  const std::size_t told = messages_.Shown.size();
  ASSERT_NE(main.OpenFile(Gif(QStringLiteral("second.gif"), 3)), nullptr);
  ASSERT_TRUE(main.Documents().Close(main.Documents().Active()));
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(messages_.Shown.size(), told) << messages_.Shown.back().Text.toStdString();
}

}  // namespace
}  // namespace movinta::editor
