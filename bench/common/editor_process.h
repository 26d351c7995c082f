// The editor as its own process for the benchmarks that drive it over the bus: a private session
// bus for the run, a new user's environment, and the wait for the editor to come on the bus.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace bench {

// Runs this program again under a session bus of its own, so the editor driven is the one the run
// starts; returns (2) only when that cannot be done. Returns 0 in the program so run.
inline int OnPrivateBus(int argc, char** argv) {
  if (!qEnvironmentVariableIsEmpty("MOVINTA_BENCH_PRIVATE_BUS")) return 0;
  setenv("MOVINTA_BENCH_PRIVATE_BUS", "1", 1);
  std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::perror("dbus-run-session (package dbus) is needed");
  return 2;
}

// A new user's: default settings and folders under `home`, the working copies there too (the editor
// is ended, not asked to quit), offscreen unless a display is there.
inline QProcessEnvironment NewUserEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
  env.insert(QStringLiteral("TMPDIR"), home);
  if (!env.contains(QStringLiteral("DISPLAY"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

// Starts the editor as the bus starts it (no welcome dialog waiting for a click) and waits for its
// service; its name, or an empty one when the editor did not start or come on the bus.
inline QString StartEditorOnBus(QProcess& editor, const QString& program) {
  editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  editor.start(program, {QStringLiteral("--automation")});
  if (!editor.waitForStarted()) return {};
  const QString service = QStringLiteral("com.larkspur.Movinta.instance%1").arg(editor.processId());
  QDBusConnection bus = QDBusConnection::sessionBus();
  for (int i = 0; i < 300 && !bus.interface()->isServiceRegistered(service); ++i) QThread::msleep(50);
  if (!bus.interface()->isServiceRegistered(service)) return {};
  QThread::msleep(1500);  // the deferred start-up (the image browser's first scan) settles
  return service;
}

}  // namespace bench
