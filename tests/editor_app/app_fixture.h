// A main window as the program builds it, over private settings and temporary folders.
#pragma once

#include "editor/tool_windows.h"
#include "editor/event_loop/guarded.h"
#include "editor/main_window.h"
#include "tests/editor/gif_fixture.h"
#include "tests/editor/test_support.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QEvent>
#include <QFile>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace movinta::editor::testing {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "editor_app_test";
    static char* argv[] = {name, nullptr};
    // The program's own application object, so an exception that escapes an event is caught as in the program.
    app_ = new TMovintaApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

private:
  QApplication* app_ = nullptr;
};

inline QString BuiltResourceLibrary() { return QStringLiteral(MOVINTA_BINARY_DIR "/editor/Tessary.dll"); }

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Posts itself an event and calls Handled when the event loop gets to it: shows whether long work
// gives the loop a turn.
class PostedProbe : public QObject {
public:
  std::function<void()> Handled;
  void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
  ~PostedProbe() override { QCoreApplication::removePostedEvents(this); }
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    if (Handled) Handled();
    return true;
  }
};

// Calls Painted with each widget a paint event is delivered to while it lives.
class PaintWatch : public QObject {
public:
  explicit PaintWatch(std::function<void(QWidget*)> painted) : painted_(std::move(painted)) {
    qApp->installEventFilter(this);
  }
  ~PaintWatch() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) painted_(static_cast<QWidget*>(watched));
    return false;
  }

private:
  std::function<void(QWidget*)> painted_;
};

// The stacking of the program's windows as a window manager keeps it: a window goes to the top as
// it shows or is raised, and a window that hides gives the focus back to its owner, which comes
// to the top with it.
class StackingWatch : public QObject {
public:
  explicit StackingWatch(const QList<QWidget*>& bottomToTop) {
    for (QWidget* w : bottomToTop) order_.append(w);
    qApp->installEventFilter(this);
  }
  bool Above(const QWidget* upper, const QWidget* lower) const {
    return order_.contains(upper) && order_.indexOf(upper) > order_.indexOf(lower);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow()) return false;
    if (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) ToTop(window);
    if (event->type() == QEvent::Hide) {
      order_.removeAll(window);
      if (QWidget* owner = window->parentWidget()) ToTop(owner->window());
    }
    return false;
  }

private:
  void ToTop(const QWidget* window) {
    order_.removeAll(window);
    order_.append(window);
  }
  QList<const QWidget*> order_;
};

// The main window's status bar takes the progress of the scope, as in the program.
class StatusBarProgress {
public:
  explicit StatusBarProgress(TfrmMain& main) : previous_(SetProgressSink(main.StatusProgress())) {}
  ~StatusBarProgress() { SetProgressSink(previous_); }
  StatusBarProgress(const StatusBarProgress&) = delete;
  StatusBarProgress& operator=(const StatusBarProgress&) = delete;

private:
  IProgress* previous_;
};

// Records what long work reports, and pumps at each of its steps, for the scope.
class RecordedProgress : public IProgress {
public:
  RecordedProgress() : sink_(SetProgressSink(this)), interval_(BusyScope::SetPumpInterval(0)) {}
  ~RecordedProgress() override {
    SetProgressSink(sink_);
    BusyScope::SetPumpInterval(interval_);
  }
  void Progress(int stage, int percent, const QString& message) override {
    if (stage == 0)
      Open.push_back(message);
    else if (stage == 1 && Open.size() == 1)
      Percents[Open.front()].push_back(percent);
    else if (stage == 2 && !Open.empty())
      Open.pop_back();
  }
  // What is under way now, outermost first.
  QStringList Open;
  // The percents of outermost work, by its text.
  std::map<QString, std::vector<int>> Percents;

private:
  IProgress* sink_;
  int interval_;
};

// Answers the question about a picture larger than the animation, for the scope: cut the picture
// (trim) or fit the animation to it; counts the asking.
class OversizeAnswers : public IEditDialogs {
public:
  explicit OversizeAnswers(bool trim) : trim_(trim) { previous_ = SetEditDialogs(this); }
  ~OversizeAnswers() override { SetEditDialogs(previous_); }
  OversizeAnswers(const OversizeAnswers&) = delete;
  OversizeAnswers& operator=(const OversizeAnswers&) = delete;
  std::optional<bool> AskOversize() override {
    ++Asked;
    return trim_;
  }
  int Asked = 0;

private:
  bool trim_;
  IEditDialogs* previous_;
};

// Drops data on the widget as the platform delivers a drop; whether the drop was taken. What the
// drop brings goes in once the event loop runs again, after the drop has ended.
inline bool DropOn(QWidget& on, QMimeData& data) {
  const QPoint at(on.width() / 2, on.height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&on, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&on, &drop);
  return drop.isAccepted();
}

// What Qt says on stderr (its warnings and debug lines) while it lives.
class QtMessages {
public:
  QtMessages() : previous_(qInstallMessageHandler(&Record)) { Texts().clear(); }
  ~QtMessages() { qInstallMessageHandler(previous_); }
  QtMessages(const QtMessages&) = delete;
  QtMessages& operator=(const QtMessages&) = delete;
  static QStringList& Texts() {
    static QStringList texts;
    return texts;
  }

private:
  static void Record(QtMsgType, const QMessageLogContext&, const QString& text) { Texts() << text; }
  QtMessageHandler previous_;
};

class AppTest : public ::testing::Test {
protected:
  void TearDown() override { CloseMain(); }

  // The main window with its frame inspector, then the image browser, in the main block's order.
  TfrmMain& OpenMain(const QString& commandLineFile = QString(), bool startUp = true) {
    MainWindowOptions options;
    options.InstallServices = false;
    options.ResourceLibrary = BuiltResourceLibrary();
    main_ = std::make_unique<TfrmMain>(options);
    the_frmMain = main_.get();
    the_frmThumbWin = new TfrmThumbWin(main_.get());
    the_frmThumbWin->PlaceBelow(*main_);
    main_->SetCommandLineFile(commandLineFile);
    if (startUp) {
      main_->show();
      QCoreApplication::processEvents();
    }
    return *main_;
  }
  void CloseMain() {
    main_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QString Gif(const QString& name, int frames) {
    const QString path = tmp_.Path + QLatin1Char('/') + name;
    WriteAnimation(*MakeAnimation(frames), path);
    return path;
  }
  QString Path(const QString& name) const { return tmp_.Path + QLatin1Char('/') + name; }

  ScopedSettingsDir settingsDir_;
  ScopedTmpDir tmp_;
  RecordingMessages messages_;
  std::unique_ptr<TfrmMain> main_;
};

}  // namespace movinta::editor::testing
