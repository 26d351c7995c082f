// How long the editor's window is held by the calls a user or a script makes on a big animation:
// the editor runs as its own process on a private session bus, one client makes the calls, and a
// second client asks Application.VersionText every 20 ms. The longest wait between two answers
// that overlaps a call is how long that call held the window. The animation is FFmpeg's own
// output, noise over a test pattern with a full-statistics palette (300 frames of 800 x 600 by
// default; `bench_window FRAMES WIDTH HEIGHT` for others, `bench_window FRAMES WIDTH HEIGHT FILE` to
// measure a GIF made so before, since a big one takes FFmpeg minutes to make). Save As Flash runs
// from its menu item, its dialog answered by an add-in of the benchmark (bench_window_answers.cpp). Then a photo of
// 6000 x 6000 (JPEG) and one of 7000 x 7000 (PNG) are opened into the animation and into no
// animation, with the answers to the import's questions remembered as a user who ticked "Make this
// the default" has them. The undo of a picture put into frame 0 (noise, a smooth one and a photo-like
// one, each reduced to the animation's colours its own way), an entry that kept the whole
// animation (the default palette rule recolours every frame for the picture), is also timed from
// the call to its answer, beside its own target, and so is the user's Window|Next Document back to
// the changed animation from a small document, which reads the animation's working copy (its
// target is for 300 frames of 1920 x 1080). Then, three times each, a switch to the small document
// and an Open of another small file made right after a delay edit of the animation just saved,
// which leave its whole working copy to be written (the longest hold of them against 200 ms); and a delay edit
// 0.7 s after AddFrameNoPrompts, a paste and a SetBitmap under the default palette rule, while the
// working copy they left is written (how long the edit waits, against 250 ms).
//
// A wait the client sees is the window's hold plus the bus's and the machine's own delays: on a
// virtual machine a thread woken from sleep may wait a hundred milliseconds and more for its core
// with nothing else running. So the editor's window thread is watched as well, through /proc every
// 4 ms: free (asleep in its event loop's poll) or held (working, waiting for a core, or blocked on
// something else). Each call's longest wait is split into what that thread did in it, beside how
// late the watch's own 4 ms sleeps woke meanwhile; and before the calls the client asks the idle
// editor for a while, which shows how long a wait the bus and the machine alone make.
#include "bench/common/editor_process.h"
#include "bench/common/ffmpeg_noise.h"
#include "bench/common/machine.h"
#include "bench/common/pictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kTargetMs = 200;
// An undo of an entry that kept the whole animation, from the call to its answer, on the default
// animation: a bigger one reads its snapshot in a time that grows with it.
constexpr qint64 kUndoTargetMs = 100;
constexpr int kFrames = 300, kWidth = 800, kHeight = 600;
// A switch back to a changed animation, which reads its working copy, on 300 frames of 1920 x 1080.
constexpr qint64 kSwitchTargetMs = 500;
constexpr int kSwitchFrames = 300, kSwitchWidth = 1920, kSwitchHeight = 1080;
const QString kRoot = QStringLiteral("/com/larkspur/Movinta");

// Answers of the asking client, as times since the start of the run.
class Pinger {
public:
  Pinger(const QString& service, const QElapsedTimer& clock) : service_(service), clock_(clock) {}
  ~Pinger() { Stop(); }

  void Start() {
    thread_ = std::thread([this] {
      QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pinger"));
      QDBusInterface props(service_, kRoot + QStringLiteral("/Application"),
                           QStringLiteral("org.freedesktop.DBus.Properties"), bus);
      props.setTimeout(600000);
      while (!stop_) {
        const qint64 asked = clock_.elapsed();
        props.call(QStringLiteral("Get"), QStringLiteral("com.larkspur.Movinta.Application"),
                   QStringLiteral("VersionText"));
        {
          std::lock_guard lock(mutex_);
          answers_.push_back(clock_.elapsed());
        }
        const qint64 next = asked + 20 - clock_.elapsed();
        if (next > 0) QThread::msleep(static_cast<unsigned long>(next));
      }
      QDBusConnection::disconnectFromBus(QStringLiteral("pinger"));
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  struct Wait {
    qint64 Ms = 0, From = 0, To = 0;
  };
  // The longest wait between two answers (or the call's own ends) that overlaps [from, to].
  Wait LongestWait(qint64 from, qint64 to) {
    // The answer that ends the call's last wait may come just after the call ends.
    QThread::msleep(60);
    std::lock_guard lock(mutex_);
    Wait longest;
    qint64 previous = -1;
    for (qint64 at : answers_) {
      if (previous >= 0 && at >= from && previous <= to && at - previous > longest.Ms)
        longest = {at - previous, previous, at};
      previous = at;
      if (at > to) break;
    }
    if (previous >= 0 && previous < to && to - std::max(previous, from) > longest.Ms)
      longest = {to - std::max(previous, from), std::max(previous, from), to};
    return longest;
  }

private:
  QString service_;
  const QElapsedTimer& clock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<qint64> answers_;
};

// What the editor's window thread is doing, read every 4 ms from /proc.
class WindowWatch {
public:
  // What the thread did over a stretch of time, in ms: free (asleep in its event loop), at work on a
  // core, waiting for a core, or asleep on something else; and how late the watch itself woke at
  // worst meanwhile.
  struct Spent {
    qint64 Free = 0, OnCore = 0, ForCore = 0, Blocked = 0, WatchLate = 0;
  };

  WindowWatch(qint64 pid, const QElapsedTimer& clock) : clock_(clock) {
    const QByteArray task = "/proc/" + QByteArray::number(pid) + "/task/" + QByteArray::number(pid);
    stat_ = open(task + "/stat", O_RDONLY | O_CLOEXEC);
    schedstat_ = open(task + "/schedstat", O_RDONLY | O_CLOEXEC);
    syscall_ = open(task + "/syscall", O_RDONLY | O_CLOEXEC);
  }
  ~WindowWatch() {
    Stop();
    for (int fd : {stat_, schedstat_, syscall_})
      if (fd >= 0) close(fd);
  }
  // Without /proc/PID/task/PID/syscall (another user's process) nothing can be told.
  bool Readable() const { return Read().Valid; }

  void Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        Reading r = Read();
        if (r.Valid) {
          std::lock_guard lock(mutex_);
          readings_.push_back(r);
        }
        QThread::msleep(kEveryMs);
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // The time on and waiting for a core is the kernel's own count between the readings nearest to
  // from and to; the time asleep is split between free and blocked as the readings in it found
  // the thread.
  Spent Over(qint64 from, qint64 to) {
    std::lock_guard lock(mutex_);
    auto near = [this](qint64 at) {
      auto it = std::lower_bound(readings_.begin(), readings_.end(), at,
                                 [](const Reading& r, qint64 t) { return r.At < t; });
      return it == readings_.end() ? readings_.size() - 1 : static_cast<std::size_t>(it - readings_.begin());
    };
    Spent spent;
    if (readings_.empty()) return spent;
    const std::size_t first = near(from), last = near(to);
    const Reading &a = readings_[first], &b = readings_[last];
    spent.OnCore = (b.RunNs - a.RunNs) / 1000000;
    spent.ForCore = (b.WaitNs - a.WaitNs) / 1000000;
    int free = 0, asleep = 0;
    for (std::size_t i = first; i <= last; ++i) {
      free += readings_[i].Free ? 1 : 0;
      asleep += readings_[i].Asleep ? 1 : 0;
      if (i > first) spent.WatchLate = std::max(spent.WatchLate, readings_[i].At - readings_[i - 1].At - kEveryMs);
    }
    const qint64 sleeping = std::max<qint64>(0, (b.At - a.At) - spent.OnCore - spent.ForCore);
    spent.Free = asleep > 0 ? sleeping * free / asleep : 0;
    spent.Blocked = sleeping - spent.Free;
    return spent;
  }

private:
  static constexpr qint64 kEveryMs = 4;
  struct Reading {
    bool Valid = false, Asleep = false, Free = false;
    qint64 At = 0, RunNs = 0, WaitNs = 0;
  };

  static QByteArray ReadAll(int fd) {
    char buffer[512];
    const ssize_t n = fd >= 0 ? pread(fd, buffer, sizeof buffer - 1, 0) : -1;
    return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
  }

  Reading Read() const {
    Reading r;
    r.At = clock_.elapsed();
    const QByteArray stat = ReadAll(stat_), times = ReadAll(schedstat_), call = ReadAll(syscall_);
    const int close = stat.lastIndexOf(')');
    const QList<QByteArray> t = times.split(' ');
    if (close < 0 || close + 2 >= stat.size() || t.size() < 2 || call.isEmpty()) return r;
    const char state = stat[close + 2];
    // Asleep in poll or ppoll: the event loop waits for something to do.
    const QByteArray number = call.split(' ').value(0).trimmed();
    r.Asleep = state == 'S' || state == 'D';
    r.Free = state == 'S' && (number == "7" || number == "271");
    r.RunNs = t[0].toLongLong();
    r.WaitNs = t[1].toLongLong();
    r.Valid = true;
    return r;
  }

  const QElapsedTimer& clock_;
  int stat_ = -1, schedstat_ = -1, syscall_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Reading> readings_;
};

QByteArray PngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A photo-like picture of width x height saved as `format`.
bool WritePhoto(const QString& path, int width, int height, const char* format) {
  const QImage image = bench::PhotoPicture(width, height);
  return !image.isNull() && image.save(path, format, format[0] == 'J' ? 90 : -1);
}

// The import's questions answered once for all: keep the palette defaults, trim a larger picture.
bool RememberImportAnswers(const QString& configHome) {
  QDir().mkpath(configHome + QStringLiteral("/Larkspur Software"));
  QFile ini(configHome + QStringLiteral("/Larkspur Software/GIF Movinta.ini"));
  if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return ini.write("[Settings]\nPaletteDefaults=1\nClipDefault=1\nClipFrame=1\n") > 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A private bus, so the editor measured is the one this run starts.
  if (const int failed = bench::OnPrivateBus(argc, argv)) return failed;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QCoreApplication app(argc, argv);
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : kFrames;
  const int width = argc > 2 ? std::max(1, atoi(argv[2])) : kWidth;
  const int height = argc > 3 ? std::max(1, atoi(argv[3])) : kHeight;

  QTemporaryDir dir;
  // The editor saves the document over its file: a file given is measured on a copy.
  const QString gif = dir.path() + QStringLiteral("/noise.gif");
  std::printf("window held by the editor's calls on %d frames of %dx%d of FFmpeg noise (target: no wait over %lld ms)\n",
              frames, width, height, static_cast<long long>(kTargetMs));
  if (argc > 4 && !QFile::copy(QString::fromLocal8Bit(argv[4]), gif)) {
    std::fprintf(stderr, "%s could not be copied\n", argv[4]);
    return 2;
  }
  if (argc <= 4 && !bench::MakeFfmpegNoise(gif, frames, width, height)) {
    std::fprintf(stderr, "ffmpeg (package ffmpeg) could not make the animation\n");
    return 2;
  }
  std::printf("file: %.1f MB\n", QFileInfo(gif).size() / 1e6);
  const QString jpeg = dir.path() + QStringLiteral("/photo.jpg"), png = dir.path() + QStringLiteral("/photo.png");
  if (!WritePhoto(jpeg, 6000, 6000, "JPEG") || !WritePhoto(png, 7000, 7000, "PNG") ||
      !RememberImportAnswers(dir.path() + QStringLiteral("/config"))) {
    std::fprintf(stderr, "the photos or the settings could not be written\n");
    return 2;
  }
  std::printf("photos: %.1f MB JPEG of 6000x6000, %.1f MB PNG of 7000x7000\n", QFileInfo(jpeg).size() / 1e6,
              QFileInfo(png).size() / 1e6);

  // The editor as a new user has it: default settings, offscreen unless a display is there.
  QProcess editor;
  QProcessEnvironment env = bench::NewUserEnvironment(dir.path());
  // Save As Flash asks for the movie's name: an add-in of the benchmark types it and closes the
  // snippet window that follows.
  const QString movie = dir.path() + QStringLiteral("/movie.swf");
  env.insert(QStringLiteral("MOVINTA6_ADDIN_PATH"), QStringLiteral(BENCH_WINDOW_ADDINS));
  env.insert(QStringLiteral("MOVINTA_BENCH_FLASH_MOVIE"), movie);
  editor.setProcessEnvironment(env);
  // The palette-defaults question answered once and for all ("Make default"), as a user who pastes
  // has it: the paste below asks nothing.
  {
    QSettings settings(dir.path() + QStringLiteral("/config/Larkspur Software/GIF Movinta.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Settings/PaletteDefaults"), 1);
  }
  const QString service = bench::StartEditorOnBus(editor, QStringLiteral(MOVINTA6_PROGRAM));
  if (service.isEmpty()) {
    std::fprintf(stderr, "the editor did not start or did not come on the bus\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();

  auto object = [&](const QString& path, const QString& interface) {
    auto* i = new QDBusInterface(service, path, interface, bus, &app);
    i->setTimeout(600000);
    return i;
  };
  QDBusInterface* application = object(kRoot + QStringLiteral("/Application"), QStringLiteral("com.larkspur.Movinta.Application"));
  QDBusInterface* document = object(kRoot + QStringLiteral("/ActiveDocument"), QStringLiteral("com.larkspur.Movinta.ActiveDocument"));
  QDBusInterface* frameList = object(kRoot + QStringLiteral("/ActiveDocument/Frames"), QStringLiteral("com.larkspur.Movinta.Frames"));
  // The frames of the active document, -1 when it cannot be read.
  auto frameCount = [&] {
    QDBusInterface props(service, kRoot + QStringLiteral("/ActiveDocument/Frames"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    props.setTimeout(600000);
    const QDBusReply<QDBusVariant> count =
        props.call(QStringLiteral("Get"), QStringLiteral("com.larkspur.Movinta.Frames"), QStringLiteral("Count"));
    return count.isValid() ? count.value().variant().toInt() : -1;
  };
  auto frame = [&](int index, const QString& interface) {
    QDBusReply<QDBusObjectPath> path = frameList->call(QStringLiteral("Frame"), index);
    return object(path.value().path(), interface);
  };

  QElapsedTimer clock;
  clock.start();
  Pinger pinger(service, clock);
  WindowWatch watch(editor.processId(), clock);
  const bool watched = watch.Readable();
  if (watched) watch.Start();
  auto printSpent = [](const WindowWatch::Spent& spent) {
    std::printf("%48s in it the window thread was free %lld ms; held %lld: %lld on a core, %lld waiting for one, %lld "
                "blocked; the watch woke up to %lld ms late\n",
                "", static_cast<long long>(spent.Free),
                static_cast<long long>(spent.OnCore + spent.ForCore + spent.Blocked), static_cast<long long>(spent.OnCore),
                static_cast<long long>(spent.ForCore), static_cast<long long>(spent.Blocked),
                static_cast<long long>(spent.WatchLate));
  };
  pinger.Start();
  {
    constexpr qint64 kIdleMs = 20000;
    const qint64 from = clock.elapsed();
    QThread::msleep(kIdleMs);
    const qint64 to = clock.elapsed();
    const Pinger::Wait wait = pinger.LongestWait(from, to);
    std::printf("the editor idle for %lld s: longest wait %lld ms, the bus's and this machine's own\n", kIdleMs / 1000,
                static_cast<long long>(wait.Ms));
    if (watched) printSpent(watch.Over(wait.From, wait.To));
  }
  if (!watched) std::printf("the editor's window thread cannot be read in /proc: only the client's waits are shown\n");

  bool allMet = true, allAnswered = true, windowMet = true;
  qint64 lastHeld = -1;  // the longest wait of the last call measured
  // framesAfter: the frames the call leaves when it did its work (-1: not checked). A call that
  // failed, or returned having done nothing, measured nothing.
  // Returns how long the call took, or -1 when it measured nothing.
  auto measure = [&](const char* what, const std::function<QDBusMessage()>& call, int framesAfter = -1) -> qint64 {
    const qint64 from = clock.elapsed();
    const QDBusMessage answer = call();
    const qint64 to = clock.elapsed();
    const Pinger::Wait wait = pinger.LongestWait(from, to);
    const qint64 held = wait.Ms;
    lastHeld = held;
    const int frames = framesAfter < 0 ? -1 : frameCount();
    const bool did = frames == framesAfter;
    const bool ok = answer.type() != QDBusMessage::ErrorMessage && did;
    allAnswered = allAnswered && ok;
    const bool met = ok && held <= kTargetMs;
    allMet = allMet && met;
    std::printf("%-46s %6lld ms  window held %5lld ms  %s%s\n", what, static_cast<long long>(to - from),
                static_cast<long long>(held), met ? "met" : "NOT met",
                ok    ? ""
                : did ? qPrintable(QStringLiteral("  (error: ") + answer.errorMessage() + QLatin1Char(')'))
                      : qPrintable(QStringLiteral("  (it did nothing: %1 frames after it, %2 expected)").arg(frames).arg(framesAfter)));
    if (watched) {
      const WindowWatch::Spent spent = watch.Over(wait.From, wait.To);
      windowMet = windowMet && ok && spent.OnCore + spent.ForCore + spent.Blocked <= kTargetMs;
      printSpent(spent);
    }
    std::fflush(stdout);
    return ok ? to - from : -1;
  };

  const QByteArray picture = PngBytes(bench::NoisePicture(width, height));
  measure("Application.OpenFile", [&] { return application->call(QStringLiteral("OpenFile"), gif); });
  QDBusInterface* frame1 = frame(1, QStringLiteral("org.freedesktop.DBus.Properties"));
  measure("Frame(1).Delay put (the first edit)", [&] {
    return frame1->call(QStringLiteral("Set"), QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("Delay"),
                        QVariant::fromValue(QDBusVariant(37)));
  });
  // Each picture reduced to the frame's colours differently: noise keeps every colour of the
  // animation's table in use, a smooth or photo-like one crowds some out of the merged table.
  struct PictureUndo {
    const char* name;
    QByteArray bytes;
    qint64 ms = -1;
  };
  std::vector<PictureUndo> undos{{"noise", picture},
                                 {"smooth", PngBytes(bench::SmoothPicture(width, height))},
                                 {"photo-like", PngBytes(bench::PhotoPicture(width, height))}};
  for (PictureUndo& u : undos) {
    // An undo reads the frames back anew, which gives them new names.
    QDBusInterface* first = frame(0, QStringLiteral("com.larkspur.Movinta.Frame"));
    const QByteArray title = QByteArray("Frame(0).SetBitmap, ") + u.name + " (whole-animation entry)";
    measure(title.constData(), [&] { return first->call(QStringLiteral("SetBitmap"), u.bytes); });
    u.ms = measure("its Undo", [&] { return document->call(QStringLiteral("Undo")); });
  }
  measure("one more Undo, back to the saved state", [&] { return document->call(QStringLiteral("Undo")); });
  // A frame copied and pasted through the menus, as a user does: under the default palette rule
  // the paste merges every table of the animation into one, recolouring every frame.
  auto menu = [&](const char* path) {
    QDBusReply<QDBusObjectPath> item = application->call(QStringLiteral("Menu"), QString::fromLatin1(path));
    return object(item.value().path(), QStringLiteral("com.larkspur.Movinta.MenuItem"));
  };
  QDBusInterface* copy = menu("Edit|Copy");
  QDBusInterface* paste = menu("Edit|Paste");
  copy->call(QStringLiteral("Execute"));
  measure("Edit|Paste (a frame copied, default palette rule)", [&] { return paste->call(QStringLiteral("Execute")); },
          frames + 1);
  measure("its Undo", [&] { return document->call(QStringLiteral("Undo")); }, frames);
  measure("AddFrameNoPrompts (a frame at the end)",
          [&] { return document->call(QStringLiteral("AddFrameNoPrompts"), picture, 10); }, frames + 1);
  measure("DeleteFrame (the frame added)",
          [&] { return document->call(QStringLiteral("DeleteFrame"), frames); }, frames);
  measure("SaveDocToTempFile (a save)", [&] {
    return document->call(QStringLiteral("SaveDocToTempFile"), dir.path() + QStringLiteral("/saved.gif"));
  });
  measure("ActiveDocument.Save (the document saved)", [&] { return document->call(QStringLiteral("Save")); });
  const QDBusReply<QDBusObjectPath> flashItem =
      application->call(QStringLiteral("Menu"), QStringLiteral("File|Save As|Save As Macromedia Flash (.swf)..."));
  if (flashItem.isValid()) {
    QDBusInterface* flash = object(flashItem.value().path(), QStringLiteral("com.larkspur.Movinta.MenuItem"));
    measure("Save As Flash (its dialog answered)", [&] { return flash->call(QStringLiteral("Execute")); });
    if (!QFileInfo::exists(movie)) {
      std::printf("  Save As Flash wrote no movie\n");
      allAnswered = false;
    }
  } else {
    std::printf("Save As Flash: no such menu item (%s)\n", qPrintable(flashItem.error().message()));
    allAnswered = false;
  }
  measure("OpenFile 6000x6000 JPEG into the animation", [&] { return application->call(QStringLiteral("OpenFile"), jpeg); },
          frames + 1);
  measure("OpenFile 7000x7000 PNG into the animation", [&] { return application->call(QStringLiteral("OpenFile"), png); },
          frames + 2);
  // A switch back to the animation, changed, from a small document in front: its working copy is
  // read, while the window stays painted, as a user's Window|Next Document does it.
  qint64 switched = -1, switchHeld = -1;
  const QString small = dir.path() + QStringLiteral("/small.gif");
  if (bench::MakeFfmpegNoise(small, 2, 32, 32) &&
      QDBusReply<bool>(application->call(QStringLiteral("OpenFile"), small)).value() && frameCount() == 2) {
    QDBusInterface* next = menu("Window|Next Document");
    switched = measure("Window|Next Document back to it (working copy)",
                       [&] { return next->call(QStringLiteral("Execute")); }, frames + 2);
    switchHeld = lastHeld;
  } else {
    std::printf("the small document to switch from could not be opened\n");
    allAnswered = false;
  }
  // Right after a one-frame edit of the animation, whose whole working copy is then due: a switch
  // to the small document, and an Open of another small one. The animation is saved before each
  // edit, which ends its working copy: the edit's is then written whole, before the animation can
  // be put aside.
  qint64 afterEditHeld = -1;
  bool afterEditDone = false;
  // The animation in front again, however the last call left the documents.
  auto animationInFront = [&](QDBusInterface* next) {
    for (int i = 0; i < 4 && frameCount() != frames + 2; ++i) {
      next->call(QStringLiteral("Execute"));
      for (int t = 0; t < 600 && frameCount() < 0; ++t) QThread::msleep(100);
    }
    return frameCount() == frames + 2;
  };
  // Saved, then a delay edit: its working copy is due whole.
  auto savedAndEdited = [&](int value) {
    const QDBusMessage saved = document->call(QStringLiteral("Save"));
    QDBusInterface* props = frame(1, QStringLiteral("org.freedesktop.DBus.Properties"));
    return saved.type() != QDBusMessage::ErrorMessage &&
           props->call(QStringLiteral("Set"), QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("Delay"),
                       QVariant::fromValue(QDBusVariant(value)))
                   .type() != QDBusMessage::ErrorMessage;
  };
  if (switched >= 0) {
    QDBusInterface* next = menu("Window|Next Document");
    afterEditDone = true;
    for (int i = 0; i < 3 && afterEditDone; ++i) {
      afterEditDone = animationInFront(next) && savedAndEdited(41 + i);
      if (!afterEditDone) break;
      if (measure("Window|Next Document right after a delay edit", [&] { return next->call(QStringLiteral("Execute")); }, 2) < 0)
        afterEditDone = false;
      afterEditHeld = std::max(afterEditHeld, lastHeld);
      afterEditDone = afterEditDone && animationInFront(next) && savedAndEdited(51 + i);
      const QString other = dir.path() + QStringLiteral("/other%1.gif").arg(i);
      if (!afterEditDone || !bench::MakeFfmpegNoise(other, 2, 32, 32)) {
        afterEditDone = false;
        break;
      }
      if (measure("OpenFile of a small file right after a delay edit",
                  [&] { return application->call(QStringLiteral("OpenFile"), other); }, 2) < 0)
        afterEditDone = false;
      afterEditHeld = std::max(afterEditHeld, lastHeld);
      document->call(QStringLiteral("Close"), false);
    }
    afterEditDone = afterEditDone && animationInFront(next);
    if (!afterEditDone) {
      std::printf("the switches and opens right after an edit could not all be made\n");
      allAnswered = false;
    }
  }
  // An edit a moment after a command that recolours every frame under the default palette rule,
  // while the working copy that command left is written: how long it waits.
  struct EditAfter {
    const char* name;
    qint64 ms = -1;
  };
  std::vector<EditAfter> editsAfter{{"AddFrameNoPrompts"}, {"Edit|Paste"}, {"Frame(0).SetBitmap"}};
  constexpr qint64 kEditAfterMs = 700, kEditWaitTargetMs = 250;
  if (afterEditDone) {
    QDBusInterface* first = frame(0, QStringLiteral("com.larkspur.Movinta.Frame"));
    const std::function<QDBusMessage()> commands[] = {
        [&] { return document->call(QStringLiteral("AddFrameNoPrompts"), picture, 10); },
        [&] { return paste->call(QStringLiteral("Execute")); },
        [&] { return first->call(QStringLiteral("SetBitmap"), undos[1].bytes); },
    };
    for (std::size_t i = 0; i < editsAfter.size(); ++i) {
      const QDBusMessage made = commands[i]();
      if (made.type() == QDBusMessage::ErrorMessage) {
        std::printf("%s failed: %s\n", editsAfter[i].name, qPrintable(made.errorMessage()));
        allAnswered = false;
        continue;
      }
      // The frame's object found first: the edit timed is the one call that changes the document.
      QDBusInterface* props = frame(1, QStringLiteral("org.freedesktop.DBus.Properties"));
      QThread::msleep(kEditAfterMs);
      const QByteArray title = QByteArray("a delay edit 0.7 s after ") + editsAfter[i].name;
      editsAfter[i].ms = measure(title.constData(), [&] {
        return props->call(QStringLiteral("Set"), QStringLiteral("com.larkspur.Movinta.Frame"), QStringLiteral("Delay"),
                           QVariant::fromValue(QDBusVariant(61 + static_cast<int>(i))));
      });
    }
  }
  // Saved first, so that closing asks nothing.
  document->call(QStringLiteral("Save"));
  document->call(QStringLiteral("Close"), false);
  if (switched >= 0) {
    // The small one comes to the front, read aside: the editor is busy until it is there.
    for (int i = 0; i < 600 && frameCount() != 2; ++i) QThread::msleep(100);
    document->call(QStringLiteral("Close"), false);
  }
  measure("OpenFile 6000x6000 JPEG, no animation open", [&] { return application->call(QStringLiteral("OpenFile"), jpeg); });
  measure("OpenFile 7000x7000 PNG into that one", [&] { return application->call(QStringLiteral("OpenFile"), png); });
  pinger.Stop();
  watch.Stop();

  bench::PrintMachine("the editor's own, as it starts them");
  for (const PictureUndo& u : undos) {
    if (frames == kFrames && width == kWidth && height == kHeight)
      std::printf("the undo of Frame(0).SetBitmap with a %s picture (every frame recoloured) took %lld ms (target under "
                  "%lld ms): %s\n",
                  u.name, static_cast<long long>(u.ms), static_cast<long long>(kUndoTargetMs),
                  u.ms >= 0 && u.ms < kUndoTargetMs ? "met" : "NOT met");
    else
      std::printf("the undo of Frame(0).SetBitmap with a %s picture (every frame recoloured) took %lld ms (its target, "
                  "under %lld ms, is for %d frames of %dx%d)\n",
                  u.name, static_cast<long long>(u.ms), static_cast<long long>(kUndoTargetMs), kFrames, kWidth,
                  kHeight);
  }
  if (frames == kSwitchFrames && width == kSwitchWidth && height == kSwitchHeight)
    std::printf("the switch back to the changed animation took %lld ms (target at most %lld ms): %s; held the window "
                "%lld ms (target at most %lld ms): %s\n",
                static_cast<long long>(switched), static_cast<long long>(kSwitchTargetMs),
                switched >= 0 && switched <= kSwitchTargetMs ? "met" : "NOT met", static_cast<long long>(switchHeld),
                static_cast<long long>(kTargetMs), switched >= 0 && switchHeld <= kTargetMs ? "met" : "NOT met");
  else
    std::printf("the switch back to the changed animation took %lld ms, held the window %lld ms (its target, at most "
                "%lld ms and %lld ms held, is for %d frames of %dx%d)\n",
                static_cast<long long>(switched), static_cast<long long>(switchHeld),
                static_cast<long long>(kSwitchTargetMs), static_cast<long long>(kTargetMs), kSwitchFrames, kSwitchWidth,
                kSwitchHeight);
  if (afterEditDone)
    std::printf("a switch or an Open right after a one-frame edit held the window at most %lld ms (target at most "
                "%lld ms): %s\n",
                static_cast<long long>(afterEditHeld), static_cast<long long>(kTargetMs),
                afterEditHeld <= kTargetMs ? "met" : "NOT met");
  for (const EditAfter& e : editsAfter)
    std::printf("a delay edit %.1f s after %s (every frame recoloured) waited %lld ms (target at most %lld ms): %s\n",
                kEditAfterMs / 1000.0, e.name, static_cast<long long>(e.ms), static_cast<long long>(kEditWaitTargetMs),
                e.ms >= 0 && e.ms <= kEditWaitTargetMs ? "met" : "NOT met");
  std::printf("every call held the window at most %lld ms: %s\n", static_cast<long long>(kTargetMs),
              allMet ? "met" : "NOT met");
  if (watched)
    std::printf("in every call's longest wait the window thread was held at most %lld ms: %s\n",
                static_cast<long long>(kTargetMs), windowMet ? "met" : "NOT met");
  // Quitting would ask about the changed document; nothing of it is wanted.
  editor.kill();
  editor.waitForFinished();
  return allAnswered ? 0 : 1;
}
