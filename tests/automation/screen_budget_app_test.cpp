// A file of a few dozen bytes declaring a 65535 x 65535 logical screen around one 1 x 1 frame, driven
// by a script over the session bus: every road that draws the whole screen (the AVI export, the
// image export and its preview, the Flash export, the drop with Include) is refused with a message
// naming the screen's size before it takes the memory, and the editor goes on with its documents.
#include "automation/wiring/editor_automation.h"
#include "editor/animation_window.h"
#include "editor/export_images_dialog.h"
#include "editor/frame_strip.h"
#include "gif/gifimage.h"
#include "tests/automation/bus_app_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <string>

namespace movinta::editor {
namespace {

// The Qt environment is the one addins_app_test.cpp registers for this program.

using testing::kActive;
using testing::kActiveIface;
using testing::kApp;
using testing::kAppIface;
const QString kScreen = QStringLiteral("65535 x 65535");

// The process's peak resident memory (VmHWM), in bytes.
std::uint64_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::uint64_t kilobytes = 0;
  while (status >> key) {
    if (key == "VmHWM:" && status >> kilobytes) return kilobytes * 1024;
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// Header and a 65535 x 65535 screen with a two-colour table, one 1 x 1 frame of colour 0, trailer.
QByteArray HugeScreenGif() {
  const unsigned char bytes[] = {'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0,    0,
                                 0,    0,    0,    0xFF, 0xFF, 0xFF, 0x2C, 0,    0,    0,    0,    1,    0,
                                 1,    0,    0,    0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class ScreenBudgetAppTest : public testing::BusAppTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    OpenServed(QStringLiteral("screen-budget-client"));
  }
  // Every call here is expected to be answered.
  QDBusMessage Call(const QString& path, const QString& iface, const QString& member, const QVariantList& args = {}) {
    const QDBusMessage reply = BusAppTest::Call(path, iface, member, args);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << member.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
  }
  QVariant App(const QString& member, const QVariantList& args = {}) {
    return Call(kApp, kAppIface, member, args).arguments().value(0);
  }
  QVariant Active(const QString& member, const QVariantList& args = {}) {
    return Call(kActive, kActiveIface, member, args).arguments().value(0);
  }
  QVariant ActiveProperty(const QString& property) {
    return Call(kActive, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {kActiveIface, property})
        .arguments()
        .value(0)
        .value<QDBusVariant>()
        .variant();
  }
  void ExecuteMenu(const QString& path) {
    const QString item = App(QStringLiteral("Menu"), {path}).value<QDBusObjectPath>().path();
    ASSERT_FALSE(item.isEmpty()) << path.toStdString();
    Call(item, QStringLiteral("com.larkspur.Movinta.MenuItem"), QStringLiteral("Execute"));
  }
  // The messages shown since the last call, each once.
  QStringList Told() {
    QStringList told;
    for (std::size_t i = seen_; i < messages_.Shown.size(); ++i) told << messages_.Shown[i].Text;
    seen_ = messages_.Shown.size();
    return told;
  }

  testing::ScriptedChooser chooser_;
  std::size_t seen_ = 0;
};

// Drags a thumbnail of path over the widget and drops it there, as the image browser's grid does.
void DropThumbnail(QWidget* on, const QString& path) {
  QMimeData data;
  data.setData(QString::fromLatin1(kThumbnailMimeType), path.toUtf8());
  const QPointF at(on->width() / 2.0, on->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(on, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(on, &drop);
  EXPECT_TRUE(drop.isAccepted());
  QCoreApplication::processEvents();  // what the drop brings goes in once the drop has ended
}

TEST_F(ScreenBudgetAppTest, EveryRoadThatDrawsAHugeScreenIsRefusedWithItsSizeAndTheEditorGoesOn) {
  const QString other = Gif(QStringLiteral("other.gif"), 3);
  const QString huge = Path(QStringLiteral("huge.gif"));
  testing::WriteBytes(huge, HugeScreenGif());
  ASSERT_LT(QFileInfo(huge).size(), 64);
  const QString out = Path(QStringLiteral("out"));
  QDir().mkpath(out);

  EXPECT_EQ(App(QStringLiteral("OpenFile"), {other}), QVariant(true));
  EXPECT_EQ(App(QStringLiteral("OpenFile"), {huge}), QVariant(true)) << "the file itself opens";
  ASSERT_EQ(SharedImage()->GetWidth(), 65535);
  Told();

  // To AVI.
  chooser_.Names.push_back(out + QStringLiteral("/huge.avi"));
  EXPECT_EQ(Active(QStringLiteral("ExportToAVI")), QVariant(false));
  QStringList told = Told();
  ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(told[0].contains(kScreen)) << "AVI: " << told[0].toStdString();

  // To images: the preview of the frame says why it shows nothing, and the export is refused.
  ExecuteMenu(QStringLiteral("File|Export|Single Images..."));
  forms::TfrmExporter* exporter = nullptr;
  for (int i = 0; i < 100 && !exporter; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    exporter = main_->findChild<forms::TfrmExporter*>();
  }
  ASSERT_NE(exporter, nullptr);
  ASSERT_EQ(exporter->lbExport->count(), 1);
  exporter->lbExport->setCurrentRow(0);
  exporter->lbExport->item(0)->setSelected(true);
  EXPECT_TRUE(exporter->imgPreview->text().contains(kScreen)) << "preview: " << exporter->imgPreview->text().toStdString();
  chooser_.Names.push_back(out + QStringLiteral("/frame.gif"));
  exporter->done(QDialog::Accepted);
  told = Told();
  ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(told[0].contains(kScreen)) << "images: " << told[0].toStdString();
  QCoreApplication::processEvents();

  // To Flash: the dialog is answered as the user would.
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    auto* name = modal->findChild<QLineEdit*>(QStringLiteral("FileNameEdt"));
    auto* save = modal->findChild<QPushButton*>(QStringLiteral("OpenBtn"));
    if (!name || !save) return;
    name->setText(out + QStringLiteral("/movie.swf"));
    save->click();
  });
  answer.start();
  ExecuteMenu(QStringLiteral("File|Export|Save As Macromedia Flash (.swf)..."));
  answer.stop();
  told = Told();
  ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(told[0].contains(kScreen)) << "Flash: " << told[0].toStdString();

  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList()) << "nothing written";

  // Dropped on the other document with Include: its frames stay as they were.
  EXPECT_EQ(App(QStringLiteral("IsFileOpen"), {other}), QVariant(true));
  TMDIChild* document = main_->ActiveDocument();
  ASSERT_EQ(document->FileName, other);
  messages_.Answers = {mrYes};
  ASSERT_NO_FATAL_FAILURE(DropThumbnail(main_->WindowFor(document), huge));
  told = Told();
  ASSERT_EQ(told.size(), 2) << told.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("Would you like to add this image"))) << told[0].toStdString();
  EXPECT_TRUE(told[1].contains(kScreen)) << "drop: " << told[1].toStdString();

  EXPECT_LT(PeakResident(), gif::GIFDefaults().MemoryBudget) << "the screen's memory was taken";

  // The editor answers with its other document as it was, and the big one still edits and saves.
  EXPECT_EQ(ActiveProperty(QStringLiteral("FileName")), QVariant(other));
  EXPECT_EQ(ActiveProperty(QStringLiteral("CanUndo")), QVariant(false));
  EXPECT_EQ(SharedImage()->Images().GetCount(), 3);
  EXPECT_EQ(App(QStringLiteral("IsFileOpen"), {huge}), QVariant(true));
  const QString frame = Call(kActive + QStringLiteral("/Frames"), QStringLiteral("com.larkspur.Movinta.Frames"),
                             QStringLiteral("Frame"), {0})
                            .arguments()
                            .value(0)
                            .value<QDBusObjectPath>()
                            .path();
  Call(frame, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
       {QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("Delay"), QVariant::fromValue(QDBusVariant(55))});
  EXPECT_EQ(Active(QStringLiteral("Save")), QVariant(true));
  auto saved = ReadGifAside(huge).Image;
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->GetWidth(), 65535);
  EXPECT_EQ(saved->GetHeight(), 65535);
  ASSERT_EQ(saved->Images().GetCount(), 1);
  ASSERT_NE(saved->Images().GetFrame(0)->GraphicControlExtension(), nullptr);
  EXPECT_EQ(saved->Images().GetFrame(0)->GraphicControlExtension()->GetDelay(), 55);
  for (int i = 0; i < main_->Documents().Count(); ++i) main_->Documents().At(i)->Modified = false;
}

}  // namespace
}  // namespace movinta::editor
