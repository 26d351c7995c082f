/*
 * Keeps exceptions from escaping into Qt. Each report goes to stderr at once and to an error
 * message queued for the event loop. The same text is not queued twice while its message is
 * pending, and each paint failure text is reported only once. Every event goes through notify,
 * which zeroes the guarded-call depth while it delivers and puts the previous depth back
 * afterwards.
 */
#include "editor/event_loop/guarded.h"

#include "editor/model/ui_services.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <new>
#include <optional>
#include <utility>

namespace movinta::editor {
namespace {

// Texts whose message is queued or showing; each is removed once its message returns.
QSet<QString>& TextsShowing() {
  static QSet<QString> texts;
  return texts;
}

thread_local int t_depth = 0;

}  // namespace

void ReportEscapedException(const QString& text) noexcept {
  try {
    // Logged first, so the text reaches stderr even when no message is queued.
    std::fprintf(stderr, "Movinta6: %s\n", text.toLocal8Bit().constData());
    if (!QCoreApplication::instance() || TextsShowing().contains(text)) return;
    TextsShowing().insert(text);
    // The zero-delay timer shows the message from the event loop rather than inside the code that
    // failed.
    QTimer::singleShot(0, QCoreApplication::instance(), [text] {
      try {
        ShowMessage(text, MessageType::Error);
      } catch (...) {
      }
      TextsShowing().remove(text);
    });
  } catch (...) {
    std::fputs("Movinta6: an error could not be reported\n", stderr);
  }
}

namespace {

QString CurrentExceptionText() {
  try {
    // Rethrowing the current exception is what lets its type pick the text.
    throw;
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Out of memory.");
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error.");
  }
}

}  // namespace

void ReportCurrentException() noexcept {
  try {
    ReportEscapedException(CurrentExceptionText());
  } catch (...) {
    std::fputs("Movinta6: an error could not be reported\n", stderr);
  }
}

void ReportPaintException() noexcept {
  try {
    // Never emptied: a paint failure text is reported once for the program's life.
    static QSet<QString> shown;
    const QString text = CurrentExceptionText();
    if (shown.contains(text)) return;
    shown.insert(text);
    ReportEscapedException(text);
  } catch (...) {
    std::fputs("Movinta6: an error could not be reported\n", stderr);
  }
}

int GuardedDepth() noexcept { return t_depth; }

GuardedScope::GuardedScope() noexcept { ++t_depth; }
GuardedScope::~GuardedScope() { --t_depth; }

TMovintaApplication::TMovintaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TMovintaApplication::notify(QObject* receiver, QEvent* event) {
  // Delivery starts from depth 0; Restore puts the outer depth back on return and on throw.
  const int outer = std::exchange(t_depth, 0);
  struct Restore {
    int Depth;
    ~Restore() { t_depth = Depth; }
  } restore{outer};
  // A window's update request paints every widget of it that waits for a paint.
  const QEvent::Type type = event->type();
  std::optional<PaintDelivery> painting;
  // A PaintDelivery lives only while a paint or update request is delivered.
  if (type == QEvent::Paint || type == QEvent::UpdateRequest) painting.emplace();
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException();
    // The exception is reported, and the event counts as not handled.
    return false;
  }
}

}  // namespace movinta::editor
