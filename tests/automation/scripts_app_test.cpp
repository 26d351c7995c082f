// Scripts that arrive while the editor waits for the user: a bus call that would switch documents,
// sent from a timer while a question or a save dialog of a script's own call is up.
#include "automation/automation_server.h"
#include "automation/wiring/editor_automation.h"
#include "editor/forms/edit_dialogs_qt.h"
#include "editor/qt_services.h"
#include "tests/automation/bus_app_fixture.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenuBar>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <functional>

namespace movinta::editor {
namespace {

// The program's QApplication comes from addins_app_test.cpp.

using testing::kActive;
using testing::kActiveIface;
using testing::kApp;
using testing::kAppIface;

// A save dialog that waits for the user like the real one: a modal dialog of its own.
class ModalChooser : public IFileChooser {
public:
  explicit ModalChooser(QString answer) : answer_(std::move(answer)) {}
  std::optional<QString> ChooseSaveName(const QString&, const QString&, const QString&) override {
    QDialog dialog;
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return answer_;
  }

private:
  QString answer_;
};

class ScriptsAppTest : public testing::BusAppTest {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    TfrmMain& main = OpenServed(QStringLiteral("scripts-client"));
    first_ = Gif(QStringLiteral("first.gif"), 3);
    ASSERT_NE(main.OpenFile(first_), nullptr);
    ASSERT_NE(main.OpenFile(Gif(QStringLiteral("second.gif"), 2)), nullptr);
  }
  // At the first modal dialog asks the editor to bring the first document forward (the answer the
  // switch got); accepts every modal dialog.
  void WhenADialogIsUp(QString& answer) {
    auto* timer = new QTimer(main_.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, &answer] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (answer.isEmpty()) {
        const QDBusMessage reply = Wait(Send(kApp, kAppIface, QStringLiteral("IsFileOpen"), {first_}));
        answer = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QStringLiteral("answered");
      }
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->accept();
    });
    timer->start();
  }

  QString first_;
};

const QString kBusy = QStringLiteral("com.larkspur.Movinta.Error.Busy");

TEST_F(ScriptsAppTest, ASwitchAskedForWhileAScriptsCallWaitsForTheUserIsRefused) {
  struct Case {
    const char* Call;
    std::function<QDBusMessage(ScriptsAppTest&)> Run;
  };
  const Case cases[] = {
      // A 24-bit picture: the Palettes question comes up.
      {"AddFrame",
       [](ScriptsAppTest& t) {
         return Wait(t.Send(kActive, kActiveIface, QStringLiteral("AddFrame"),
                            {automation::BmpBytes(QImage(6, 5, QImage::Format_RGB888)), 10}));
       }},
      {"ExportToAVI",
       [](ScriptsAppTest& t) { return Wait(t.Send(kActive, kActiveIface, QStringLiteral("ExportToAVI"), {})); }},
  };
  forms::QtEditDialogs dialogs(main_.get());
  IEditDialogs* previousDialogs = SetEditDialogs(&dialogs);
  ModalChooser chooser(Path(QStringLiteral("out.avi")));
  IFileChooser* previousChooser = SetFileChooser(&chooser);
  for (const Case& c : cases) {
    TMDIChild* second = main_->ActiveDocument();
    ASSERT_EQ(QFileInfo(second->FileName).fileName(), QStringLiteral("second.gif"));
    const int frames = SharedImage()->Images().GetCount();
    QString answer;
    WhenADialogIsUp(answer);
    const QDBusMessage reply = c.Run(*this);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.Call << ": " << reply.errorMessage().toStdString();
    EXPECT_EQ(answer, kBusy) << c.Call;
    EXPECT_EQ(main_->ActiveDocument(), second) << c.Call;
    EXPECT_EQ(SharedImage()->Images().GetCount(), frames + (QLatin1String(c.Call) == QLatin1String("AddFrame") ? 1 : 0))
        << c.Call;
  }
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("out.avi"))));
  SetFileChooser(previousChooser);
  SetEditDialogs(previousDialogs);

  // With nothing up the same call switches.
  EXPECT_EQ(Wait(Send(kApp, kAppIface, QStringLiteral("IsFileOpen"), {first_})).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(main_->ActiveDocument()->FileName, first_);
  for (int i = 0; i < main_->Documents().Count(); ++i) main_->Documents().At(i)->Modified = false;
}

// Edits are written to the working copy once they pause; a script's call that comes while that
// write goes on waits for it and is then served, where a call that comes during other long work is
// refused as busy.
TEST_F(ScriptsAppTest, ACallWhileTheWorkingCopyIsWrittenAfterAPauseWaitsInsteadOfBeingRefused) {
  TDocuments& documents = main_->Documents();
  documents.SetCopyPause(20);
  TMDIChild* d = main_->ActiveDocument();
  // Made here rather than over the bus, so that the pause cannot end before the probe is out.
  testing::EditDelay(*d, 0, 55);
  EXPECT_FALSE(d->WorkingCopyCurrent());
  // Handled again and again, and so also inside the write's own event loop: there the next call
  // goes out, and comes in while the write goes on.
  testing::PostedProbe probe;
  bool sentDuringWrite = false, answeredDuringWrite = false;
  QDBusPendingCall next = QDBusPendingCall::fromCompletedCall(QDBusMessage());
  probe.Handled = [&] {
    if (!sentDuringWrite && documents.WritingAfterPause() && BusyScope::Running()) {
      sentDuringWrite = true;
      next = Send(kApp, kAppIface, QStringLiteral("IsFileOpen"), {first_});
      QElapsedTimer waited;
      waited.start();
      while (waited.elapsed() < 300 && !next.isFinished())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
      answeredDuringWrite = next.isFinished();
      return;
    }
    if (!sentDuringWrite) probe.Post();
  };
  probe.Post();
  QElapsedTimer waited;
  waited.start();
  while (!sentDuringWrite && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  ASSERT_TRUE(sentDuringWrite) << "no working copy was written after the pause";
  EXPECT_FALSE(answeredDuringWrite) << "answered while the write went on: "
                                    << next.reply().errorName().toStdString();
  const QDBusMessage reply = Wait(next);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_TRUE(d->WorkingCopyCurrent());
  EXPECT_EQ(main_->ActiveDocument()->FileName, first_) << "the call was served after the write";
  for (int i = 0; i < documents.Count(); ++i) documents.At(i)->Modified = false;
}

// A call that changes a document, coming while the working copy is written because the edits
// paused, has that write give way at its next frame instead of waiting for all of it: the edit is
// made, no message says a write failed, and the working copy the next pause writes holds both
// edits. The animation was never written, so the write encodes every one of its noisy frames.
TEST_F(ScriptsAppTest, AnEditWhileTheWorkingCopyIsWrittenAfterAPauseHasTheWriteGiveWay) {
  TDocuments& documents = main_->Documents();
  const int pause = documents.SetCopyPause(20);
  auto noise = std::make_unique<gif::TGIFImage>();
  noise->SetWidth(480);
  noise->SetHeight(360);
  for (int c = 0; c < 256; ++c) noise->GetGlobalColorMap().Add(static_cast<gif::TColor>(c * 0x010101));
  std::uint32_t seed = 7;
  for (int i = 0; i < 120; ++i) {
    auto* frame = new gif::TGIFSubImage(noise.get());
    frame->SetBounds(0, 0, 480, 360);
    for (std::size_t p = 0; p < frame->DataSize(); ++p) frame->Data()[p] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    noise->Add(frame);
  }
  TMDIChild* d = documents.NewDocument(std::move(noise));
  ASSERT_NE(d, nullptr);
  testing::EditDelay(*d, 0, 55);
  testing::PostedProbe probe;
  bool sent = false;
  QDBusPendingCall call = QDBusPendingCall::fromCompletedCall(QDBusMessage());
  probe.Handled = [&] {
    if (!sent && documents.WritingAfterPause() && BusyScope::Running()) {
      sent = true;
      // The edit's own pause does not end within the test.
      documents.SetCopyPause(600000);
      const QString frame = kActive + QStringLiteral("/Frames/f%1").arg(SharedImage()->Images().GetFrame(1)->Serial());
      call = Send(frame, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                  {QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("Delay"), QVariant::fromValue(QDBusVariant(66))});
      return;
    }
    if (!sent) probe.Post();
  };
  probe.Post();
  QElapsedTimer waited;
  waited.start();
  while (!sent && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  ASSERT_TRUE(sent) << "no working copy was written after the pause";
  const QDBusMessage reply = Wait(call);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_TRUE(messages_.Shown.empty());
  EXPECT_EQ(testing::Delays(*SharedImage())[1], 66);
  EXPECT_TRUE(d->WorkingCopy.isEmpty() || QFileInfo(d->WorkingCopy).size() == 0)
      << "the working copy was written whole before the edit was made";

  ASSERT_TRUE(documents.WriteDueCopies());
  std::unique_ptr<gif::TGIFImage> copy = ReadGifAside(d->WorkingCopy).Image;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(testing::Delays(*copy)[0], 55);
  EXPECT_EQ(testing::Delays(*copy)[1], 66);
  documents.SetCopyPause(pause);
  for (int i = 0; i < documents.Count(); ++i) documents.At(i)->Modified = false;
}

// A working copy that cannot be written when the edits pause says so; a script's call that comes
// while that message waits for the user is refused as during any question, not held until the
// user answers, by when the script may have given up on it.
TEST_F(ScriptsAppTest, ACallWhileAFailedPauseWriteIsToldIsRefusedNotHeld) {
  TDocuments& documents = main_->Documents();
  const int pause = documents.SetCopyPause(20);
  QtMessageRoutine boxes(main_.get());
  IMessageRoutine* previous = SetMessageRoutine(&boxes);
  TMDIChild* d = main_->ActiveDocument();
  tmp_.MakeUnusable();
  testing::EditDelay(*d, 0, 55);
  bool sent = false, answeredWhileUp = false;
  QDBusPendingCall call = QDBusPendingCall::fromCompletedCall(QDBusMessage());
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    if (!sent && documents.WritingAfterPause()) {
      sent = true;
      call = Send(kApp, kAppIface, QStringLiteral("IsFileOpen"), {first_});
      QElapsedTimer waited;
      waited.start();
      while (waited.elapsed() < 2000 && !call.isFinished())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
      answeredWhileUp = call.isFinished();
    }
    box->accept();
  });
  watch.start();
  QElapsedTimer waited;
  waited.start();
  while (!sent && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  ASSERT_TRUE(sent) << "no message of a failed write after the pause";
  EXPECT_TRUE(answeredWhileUp) << "held while the message waited for the user";
  EXPECT_EQ(Wait(call).errorName(), kBusy);
  tmp_.MakeUsable();
  watch.stop();
  SetMessageRoutine(previous);
  documents.SetCopyPause(pause);
  for (int i = 0; i < documents.Count(); ++i) documents.At(i)->Modified = false;
}

// A script that edits and then marks the document unmodified, before the edits pause, keeps its
// edits when the user switches away and back: on the document's first edit since it was opened,
// and on an edit after its working copy was written once.
TEST_F(ScriptsAppTest, EditsAScriptMarkedUnmodifiedComeBackAfterASwitch) {
  TDocuments& documents = main_->Documents();
  const int pause = documents.SetCopyPause(600000);  // the edits do not pause within the test
  TMDIChild* second = main_->ActiveDocument();
  const auto scriptSetsDelay = [&](int delay) {
    const QString frame = kActive + QStringLiteral("/Frames/f%1").arg(SharedImage()->Images().GetFrame(1)->Serial());
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QDBusMessage set = Wait(Send(frame, properties, QStringLiteral("Set"),
                                       {QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("Delay"),
                                        QVariant::fromValue(QDBusVariant(delay))}));
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    const QDBusMessage unmodified = Wait(Send(kActive, properties, QStringLiteral("Set"),
                                              {kActiveIface, QStringLiteral("Modified"), QVariant::fromValue(QDBusVariant(false))}));
    ASSERT_EQ(unmodified.type(), QDBusMessage::ReplyMessage) << unmodified.errorMessage().toStdString();
    ASSERT_FALSE(second->Modified);
  };
  const auto switchAwayAndBack = [&] {
    main_->WindowNextDoc->trigger();
    ASSERT_NE(documents.Active(), second);
    main_->WindowNextDoc->trigger();
    ASSERT_EQ(documents.Active(), second);
  };
  {
    SCOPED_TRACE("the first edit since the document was opened");
    ASSERT_TRUE(second->WorkingCopy.isEmpty());
    scriptSetsDelay(77);
    switchAwayAndBack();
    EXPECT_EQ(testing::Delays(*SharedImage())[1], 77);
  }
  {
    SCOPED_TRACE("an edit after the working copy was written");
    testing::EditDelay(*second, 0, 55);
    ASSERT_TRUE(documents.WriteDueCopies());
    ASSERT_FALSE(second->WorkingCopy.isEmpty());
    scriptSetsDelay(88);
    switchAwayAndBack();
    EXPECT_EQ(testing::Delays(*SharedImage())[1], 88);
  }
  documents.SetCopyPause(pause);
  for (int i = 0; i < documents.Count(); ++i) documents.At(i)->Modified = false;
}

const QString kMenuIface = QStringLiteral("com.larkspur.Movinta.MenuItem");

// Every item of the main menu by the path scripts write, depth first.
void MenuPaths(const QList<QAction*>& items, const QString& prefix, QStringList& out) {
  for (QAction* item : items) {
    if (item->isSeparator() || item->text().isEmpty()) continue;
    const QString path = prefix + QString(item->text()).remove(QLatin1Char('&'));
    out << path;
    if (item->menu()) MenuPaths(item->menu()->actions(), path + QLatin1Char('|'), out);
  }
}

// While an animation plays a script may choose exactly the items it reads as enabled, as the
// user may: Pause Animation among them.
TEST_F(ScriptsAppTest, WhileTheAnimationPlaysEveryMenuItemExecutesExactlyWhenItReadsEnabled) {
  main_->RunDialog = [](QDialog&) { return int(QDialog::Rejected); };
  main_->ChooseOpenFiles = [](const QString&, const QString&) { return QStringList(); };
  // The items that open a window of their own (a folder to browse) are answered with Cancel.
  QTimer cancel;
  cancel.setInterval(5);
  QObject::connect(&cancel, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  cancel.start();
  // Animations that play until stopped, so that none ends between a read and a call.
  main_->FileCloseAllExecute();
  for (const char* name : {"a.gif", "b.gif"}) {
    auto endless = testing::MakeAnimation(3);
    AddLoopExtension(*endless, 0, 0);
    testing::WriteAnimation(*endless, Path(QString::fromLatin1(name)));
    ASSERT_NE(main_->OpenFile(Path(QString::fromLatin1(name))), nullptr);
  }
  QStringList paths;
  MenuPaths(main_->menuBar()->actions(), QString(), paths);
  ASSERT_GT(paths.size(), 60);
  int executed = 0, refused = 0;
  for (const QString& path : std::as_const(paths)) {
    SCOPED_TRACE(path.toStdString());
    if (!main_->Player()->Playback().Playing()) {
      ASSERT_TRUE(main_->Player()->Playback().Play());
    }
    const QDBusMessage item = Wait(Send(kApp, kAppIface, QStringLiteral("Menu"), {path}));
    ASSERT_EQ(item.type(), QDBusMessage::ReplyMessage) << item.errorMessage().toStdString();
    const QString object = item.arguments().value(0).value<QDBusObjectPath>().path();
    const QDBusMessage enabled = Wait(Send(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                           {kMenuIface, QStringLiteral("Enabled")}));
    ASSERT_EQ(enabled.type(), QDBusMessage::ReplyMessage);
    const bool on = enabled.arguments().value(0).value<QDBusVariant>().variant().toBool();
    const QDBusMessage done = Wait(Send(object, kMenuIface, QStringLiteral("Execute"), {}));
    if (on) {
      EXPECT_EQ(done.type(), QDBusMessage::ReplyMessage) << done.errorMessage().toStdString();
      ++executed;
    } else {
      EXPECT_EQ(done.errorName(), kBusy);
      EXPECT_EQ(done.errorMessage(), QStringLiteral("The animation is playing; stop it first"));
      ++refused;
    }
  }
  EXPECT_GT(executed, 0);
  EXPECT_GT(refused, 0);
  main_->Player()->Playback().Stop(true);
  for (int i = 0; i < main_->Documents().Count(); ++i) main_->Documents().At(i)->Modified = false;
}

// What a frame shows: its colours, with its transparent pixels cleared.
QImage Shown(gif::TGIFSubImage& frame) {
  QImage out(frame.GetWidth(), frame.GetHeight(), QImage::Format_ARGB32);
  const gif::TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  const int hidden = gce && gce->GetTransparent() ? gce->GetTransparentColorIndex() : -1;
  for (int y = 0; y < frame.GetHeight(); ++y)
    for (int x = 0; x < frame.GetWidth(); ++x) {
      const int index = frame.GetPixel(x, y);
      const gif::TColor c = frame.GetActiveColorMap().GetColor(index);
      out.setPixel(x, y, index == hidden ? 0 : qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  return out;
}

// A PNG with alpha goes in over the bus as it does from the Frame menu: laid over the backdrop.
TEST_F(ScriptsAppTest, APictureWithAlphaFromAScriptBecomesTheFrameTheMenusMakeOfIt) {
  // As large as the animation's screen, which the picture leaves as it is.
  QImage picture(4, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) picture.setPixel(x, y, x < 1 ? qRgba(0, 0, 0, 0) : x < 3 ? qRgb(200, 30, 30) : qRgba(30, 30, 200, 128));
  const QString file = Path(QStringLiteral("alpha.png"));
  ASSERT_TRUE(picture.save(file, "PNG"));
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  // The menus' road: Frame > Add Frame... with the file chosen.
  main_->ChooseOpenFiles = [&](const QString&, const QString&) { return QStringList{file}; };
  main_->ShowFrame(0);
  const QDBusMessage add = Wait(Send(kApp, kAppIface, QStringLiteral("Menu"), {QStringLiteral("Frame|Add Frame...")}));
  ASSERT_EQ(add.type(), QDBusMessage::ReplyMessage);
  const QString addItem = add.arguments().value(0).value<QDBusObjectPath>().path();
  ASSERT_EQ(Wait(Send(addItem, kMenuIface, QStringLiteral("Execute"), {})).type(), QDBusMessage::ReplyMessage);
  const int count = SharedImage()->Images().GetCount();
  ASSERT_EQ(count, 3);
  const QImage byMenu = Shown(*SharedImage()->Images().GetFrame(main_->FrameStrip()->SelectedFrame()));
  ASSERT_EQ(byMenu.size(), QSize(4, 3));
  EXPECT_EQ(qAlpha(byMenu.pixel(0, 0)), 255) << "the menus lay the picture over the backdrop";

  // A script's roads: a new frame, and a frame's picture replaced.
  const QDBusMessage added = Wait(Send(kActive, kActiveIface, QStringLiteral("AddFrameNoPrompts"), {png, 10}));
  ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
  ASSERT_EQ(SharedImage()->Images().GetCount(), count + 1);
  const QImage byScript = Shown(*SharedImage()->Images().GetFrame(main_->FrameStrip()->SelectedFrame()));
  EXPECT_EQ(byScript, byMenu);
  const QDBusMessage inserted = Wait(Send(kActive, kActiveIface, QStringLiteral("AddFrame"), {png, 10}));
  ASSERT_EQ(inserted.type(), QDBusMessage::ReplyMessage) << inserted.errorMessage().toStdString();
  const int at = inserted.arguments().value(0).toInt();
  ASSERT_GE(at, 0);
  EXPECT_EQ(Shown(*SharedImage()->Images().GetFrame(at)), byMenu);
  const QDBusMessage frame = Wait(Send(kActive + QStringLiteral("/Frames"), QStringLiteral("com.larkspur.Movinta.Frames"),
                                       QStringLiteral("Frame"), {0}));
  const QString framePath = frame.arguments().value(0).value<QDBusObjectPath>().path();
  const QDBusMessage set = Wait(Send(framePath, QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("SetBitmap"), {png}));
  ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
  EXPECT_EQ(Shown(*SharedImage()->Images().GetFrame(0)), byMenu);
  for (int i = 0; i < main_->Documents().Count(); ++i) main_->Documents().At(i)->Modified = false;
}

// A photo a script hands in takes a while to decode: the event loop turns meanwhile.
TEST_F(ScriptsAppTest, ABigPictureFromAScriptIsDecodedWhileTheEventLoopTurns) {
  QImage picture(1280, 1024, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  const QDBusMessage frame = Wait(Send(kActive + QStringLiteral("/Frames"), QStringLiteral("com.larkspur.Movinta.Frames"),
                                       QStringLiteral("Frame"), {0}));
  const QString framePath = frame.arguments().value(0).value<QDBusObjectPath>().path();
  const struct {
    const char* Name;
    QString Path, Iface, Member;
    QVariantList Args;
  } cases[] = {
      {"a frame added", kActive, kActiveIface, QStringLiteral("AddFrameNoPrompts"), {png, 10}},
      {"a frame's picture replaced", framePath, QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("SetBitmap"),
       {png}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::RecordedProgress work;
    int decoding = 0;
    bool watching = true;
    testing::PostedProbe probe;
    probe.Handled = [&] {
      if (!watching) return;
      if (work.Open.contains(QStringLiteral("Loading..."))) ++decoding;
      probe.Post();
    };
    probe.Post();
    const QDBusMessage answer = Wait(Send(c.Path, c.Iface, c.Member, c.Args));
    watching = false;
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_GE(decoding, 1) << "the event posted before the call waits for the picture";
  }
  for (int i = 0; i < main_->Documents().Count(); ++i) main_->Documents().At(i)->Modified = false;
}

}  // namespace
}  // namespace movinta::editor
