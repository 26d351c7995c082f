// The main window served on the session bus, and a client of its own that calls it as a script does.
#pragma once

#include "automation/wiring/editor_automation.h"
#include "tests/editor_app/app_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <memory>

namespace movinta::editor::testing {

// Where the editor's application and its active document answer on the bus.
inline const QString kApp = QStringLiteral("/com/larkspur/Movinta/Application");
inline const QString kAppIface = QStringLiteral("com.larkspur.Movinta.Application");
inline const QString kActive = QStringLiteral("/com/larkspur/Movinta/ActiveDocument");
inline const QString kActiveIface = QStringLiteral("com.larkspur.Movinta.ActiveDocument");

class BusAppTest : public AppTest {
public:
  // Opens the main window and serves it on the session bus; the client connects under clientName.
  // Call it from SetUp once a session bus is known to be there.
  TfrmMain& OpenServed(const QString& clientName) {
    TfrmMain& main = OpenMain();
    server_ = std::make_unique<wiring::TEditorAutomation>(main);
    server_->Publish();
    clientName_ = clientName;
    client_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, clientName);
    return main;
  }
  void TearDown() override {
    server_.reset();
    if (!clientName_.isEmpty()) QDBusConnection::disconnectFromBus(clientName_);
    AppTest::TearDown();
  }
  QDBusPendingCall Send(const QString& path, const QString& iface, const QString& member, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), path, iface, member);
    m.setArguments(args);
    return client_.asyncCall(m, 120000);
  }
  // The answer, the event loop turning meanwhile as the editor's does.
  static QDBusMessage Wait(QDBusPendingCall call) {
    while (!call.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return call.reply();
  }
  QDBusMessage Call(const QString& path, const QString& iface, const QString& member, const QVariantList& args = {}) {
    return Wait(Send(path, iface, member, args));
  }

  std::unique_ptr<wiring::TEditorAutomation> server_;
  QDBusConnection client_{QString()};

private:
  QString clientName_;
};

}  // namespace movinta::editor::testing
