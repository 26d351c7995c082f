// The image browser's scan of a folder of 500 photos (1920 x 1080 JPEG) and 100 PNG and GIF
// pictures into 100-pixel thumbnails, side by side with GraphicsMagick's
// "gm mogrify -thumbnail 100x100" making the same thumbnails of the same files in the same run: as it
// runs by default, and split over as many one-thread processes as the scan has decoding threads, with
// the JPEG size hint, as the editor decodes. Each peer's processes run with OMP_WAIT_POLICY=PASSIVE:
// GraphicsMagick's OpenMP threads otherwise spin between its parallel loops, and on a shared machine
// that spinning, not the thumbnails, made most of its time (20 photos: 3.1 s of processor time by
// default, 0.25 s passive or on one thread). The benchmark prints each peer's processor time a file
// beside the time a file costs its one-thread processes run one at a time, and says "NOT MET" and
// exits with 1 when a side made fewer thumbnails than files or the one-thread peer took over 1.5
// times that a file.
//
// First, in the fresh process, the memory the thumbnails of a folder of many small GIFs (40 x 30)
// keep: a thumbnail holds about its own pixels, and 50,000 of them stay under 500 MB resident (the
// target scales with the count). The benchmark prints the growth of the resident memory beside
// the target, and says "NOT MET" and exits with 1 past it.
//
//   bench_thumbnail_scan [photos] [others] [repeats] [small GIFs]
#include "bench/common/machine.h"
#include "editor/commands/image_browser_commands.h"
#include "editor/image_browser_scan.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The threads the scan decodes on when it is given no count: the machine's threads, one to four,
// never more than the files it is given.
int ScanThreads(int files) {
  return std::min(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)), std::max(files, 1));
}

// A photo-like picture: smooth gradients with some detail, different for each seed.
QImage Photo(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = qRgb((x + seed * 7) & 0xFF, (y * 3 + seed) & 0xFF, ((x ^ y) + seed * 13) & 0xFF);
  }
  QPainter p(&image);
  p.setBrush(QColor::fromHsv((seed * 37) % 360, 200, 220));
  p.drawEllipse(width / 4, height / 4, width / 2, height / 2);
  return image;
}

// Processor time of the child processes waited for so far, in ms.
double ChildrenMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The peer's environment: its OpenMP threads sleep when they wait rather than spin.
QProcessEnvironment PeerEnvironment(bool oneThread) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OMP_WAIT_POLICY"), QStringLiteral("PASSIVE"));
  if (oneThread) env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
  return env;
}

// The process's resident memory, in bytes.
double ResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
  return 0;
}

// Scans a folder of `count` copies of one 40 x 30 GIF and prints what the thumbnails keep resident;
// true when it is within the target.
bool SmallGifMemory(const QString& gm, const QString& root, int count, QWidget& owner) {
  constexpr int kWidth = 40, kHeight = 30;
  constexpr double kTargetBytes = 500e6, kTargetCount = 50000, kMB = 1e6;
  const QString folder = root + QStringLiteral("/small");
  QDir().mkpath(folder);
  std::printf("making %d GIFs of %d x %d...\n", count, kWidth, kHeight);
  std::fflush(stdout);
  const QString png = root + QStringLiteral("/small.png"), gif = root + QStringLiteral("/small.gif");
  Photo(kWidth, kHeight, 5).save(png, "PNG");
  QProcess convert;
  convert.start(gm, {QStringLiteral("convert"), png, gif});
  QFile source(gif);
  if (!convert.waitForFinished(-1) || convert.exitCode() != 0 || !source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "gm convert failed\n");
    return false;
  }
  const QByteArray bytes = source.readAll();
  for (int i = 0; i < count; ++i) {
    QFile out(folder + QStringLiteral("/small%1.gif").arg(i, 5, 10, QLatin1Char('0')));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
      return false;
    }
  }
  const double before = ResidentBytes();
  movinta::editor::TImageBrowserCommands commands(&owner);
  const auto t0 = Clock::now();
  commands.ScanImageFolder(folder);
  const double ms = Ms(t0, Clock::now());
  const double after = ResidentBytes();
  const int made = commands.ThumbCount();
  const double growth = after - before, target = kTargetBytes * count / kTargetCount;
  bench::PrintMachine(QStringLiteral("%1 decoding, the GUI thread delivering").arg(ScanThreads(count)).toUtf8().constData());
  std::printf("thumbnails of %d GIFs of %d x %d into %d-pixel thumbnails: %d made in %.1f s\n", count, kWidth, kHeight,
              commands.ThumbSize(), made, ms / 1e3);
  std::printf("  resident: %.0f MB before the scan, %.0f MB after; the thumbnails keep %.0f MB, %.1f KB each "
              "(their pixels: %.1f KB)\n",
              before / kMB, after / kMB, growth / kMB, growth / std::max(made, 1) / 1e3, kWidth * kHeight * 4 / 1e3);
  const bool met = made == count && growth <= target;
  std::printf("thumbnails' memory: at most %.0f MB for %d (500 MB for 50,000), every file a thumbnail: %s\n",
              target / kMB, count, met ? "met" : "NOT MET");
  std::fflush(stdout);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int others = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
  const int smallGifs = argc > 4 ? std::max(0, std::atoi(argv[4])) : 50000;
  const QString gm = QStandardPaths::findExecutable(QStringLiteral("gm"));
  if (gm.isEmpty()) {
    std::fprintf(stderr, "gm (package graphicsmagick) is needed as the peer\n");
    return 1;
  }

  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  bool memoryMet = true;
  if (smallGifs > 0) {
    QWidget owner;
    memoryMet = SmallGifMemory(gm, dir.path(), smallGifs, owner);
    QDir(dir.path() + QStringLiteral("/small")).removeRecursively();
  }
  const QString folder = dir.path() + QStringLiteral("/pictures");
  QDir().mkpath(folder);
  std::printf("making %d photos and %d PNG/GIF pictures...\n", photos, others);
  std::fflush(stdout);
  const QImage photo = Photo(1920, 1080, 1);
  for (int i = 0; i < photos; ++i) {
    // One picture, a different corner each time, so the encoder works as on real photos.
    QImage shot = photo.copy();
    QPainter(&shot).fillRect((i * 53) % 1800, (i * 31) % 1000, 120, 80, QColor::fromHsv((i * 11) % 360, 255, 255));
    shot.save(folder + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "JPEG", 85);
  }
  for (int i = 0; i < others; ++i) {
    // PNG pictures of 800 x 600, and GIF pictures of 320 x 240 that the peer converts from PNG
    // (Qt writes no GIF).
    const bool png = i % 2 == 0;
    const QString name = folder + QStringLiteral("/other%1").arg(i, 3, 10, QLatin1Char('0'));
    Photo(png ? 800 : 320, png ? 600 : 240, i + 100).save(name + QStringLiteral(".png"), "PNG");
    if (png) continue;
    QProcess convert;
    convert.start(gm, {QStringLiteral("convert"), name + QStringLiteral(".png"), name + QStringLiteral(".gif")});
    if (!convert.waitForFinished(-1) || convert.exitCode() != 0) std::fprintf(stderr, "gm convert failed\n");
    QFile::remove(name + QStringLiteral(".png"));
  }
  QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);

  QWidget owner;
  const int scanned =
      static_cast<int>(movinta::editor::CollectImageFiles(folder, movinta::editor::TImageBrowserCommands(&owner).FilterType).size());
  const int threads = ScanThreads(scanned);
  // The peer as it runs by default (its own threads), and as the editor decodes: the files split over
  // as many processes as the scan has threads, each on one thread, with the JPEG size hint that lets
  // the decoder scale down while it reads.
  struct Peer {
    QString Name;
    int Processes;
    double Ms = 1e30;
    double ProcessMs = 1e30;  // processor time of its processes, best run
    bool Complete = true;     // one thumbnail a file in every run
  };
  Peer peers[] = {{QStringLiteral("gm mogrify -thumbnail 100x100"), 0},
                  {QStringLiteral("the same, %1 x OMP_NUM_THREADS=1 -size 100x100").arg(threads), threads}};
  double ours = 1e30;
  int made = 0;
  for (int r = 0; r < repeats; ++r) {
    movinta::editor::TImageBrowserCommands commands(&owner);
    const auto t0 = Clock::now();
    commands.ScanImageFolder(folder);
    ours = std::min(ours, Ms(t0, Clock::now()));
    made = commands.ThumbCount();

    for (Peer& peer : peers) {
      const QString out = dir.path() + QStringLiteral("/gm%1%2").arg(r).arg(peer.Processes);
      QDir().mkpath(out);
      const int processes = std::max(peer.Processes, 1);
      std::vector<std::unique_ptr<QProcess>> running;
      const auto p0 = Clock::now();
      for (int k = 0; k < processes; ++k) {
        QStringList arguments{QStringLiteral("mogrify"), QStringLiteral("-output-directory"), out};
        if (peer.Processes > 0) arguments << QStringLiteral("-size") << QStringLiteral("100x100");
        arguments << QStringLiteral("-thumbnail") << QStringLiteral("100x100");
        // Every processes-th file, so that each process gets its share of photos and of the rest.
        for (qsizetype i = k; i < files.size(); i += processes) arguments << files[i];
        auto& p = running.emplace_back(std::make_unique<QProcess>());
        p->setWorkingDirectory(folder);
        p->setProcessEnvironment(PeerEnvironment(peer.Processes > 0));
        p->start(gm, arguments);
      }
      const double cpu0 = ChildrenMs();
      for (auto& p : running)
        if (!p->waitForFinished(-1) || p->exitCode() != 0) std::fprintf(stderr, "gm mogrify failed\n");
      peer.Ms = std::min(peer.Ms, Ms(p0, Clock::now()));
      peer.ProcessMs = std::min(peer.ProcessMs, ChildrenMs() - cpu0);
      peer.Complete = peer.Complete && QDir(out).entryList(QDir::Files).size() == files.size();
    }
  }
  // The one-thread peer's processes run one after another, each alone on its share of files: what
  // the files cost it undisturbed by its other processes.
  double aloneMs = 1e30;
  for (int r = 0; r < repeats; ++r) {
    double sum = 0;
    for (int k = 0; k < threads; ++k) {
      const QString out = dir.path() + QStringLiteral("/alone%1%2").arg(r).arg(k);
      QDir().mkpath(out);
      QStringList arguments{QStringLiteral("mogrify"), QStringLiteral("-output-directory"), out, QStringLiteral("-size"),
                            QStringLiteral("100x100"), QStringLiteral("-thumbnail"), QStringLiteral("100x100")};
      for (qsizetype i = k; i < files.size(); i += threads) arguments << files[i];
      QProcess p;
      p.setWorkingDirectory(folder);
      p.setProcessEnvironment(PeerEnvironment(true));
      const double cpu0 = ChildrenMs();
      p.start(gm, arguments);
      if (!p.waitForFinished(-1) || p.exitCode() != 0) std::fprintf(stderr, "gm mogrify failed\n");
      sum += ChildrenMs() - cpu0;
    }
    aloneMs = std::min(aloneMs, sum / static_cast<double>(files.size()));
  }

  bench::PrintMachine(QStringLiteral("%1 decoding, the GUI thread delivering").arg(threads).toUtf8().constData());
  std::printf("image browser scan, %d files (%d photos 1920x1080 JPEG, %d PNG/GIF), %d thumbnails, best of %d\n",
              static_cast<int>(files.size()), photos, others, made, repeats);
  std::printf("  %-54s  %9.1f ms\n",
              QStringLiteral("scan into 100-pixel thumbnails, %1 threads:").arg(threads).toUtf8().constData(), ours);
  const double fileCount = static_cast<double>(files.size());
  for (const Peer& peer : peers)
    std::printf("  peer: %-48s  %9.1f ms, ratio scan / peer %.2f; %.1f process-ms a file\n", peer.Name.toUtf8().constData(),
                peer.Ms, ours / peer.Ms, peer.ProcessMs / fileCount);
  std::printf("  peer alone: its one-thread processes one after another: %.1f process-ms a file\n", aloneMs);
  bool met = memoryMet;
  const bool allThumbnails = made == scanned && scanned == static_cast<int>(files.size()) && peers[0].Complete && peers[1].Complete;
  std::printf("thumbnails: one a file on each side: %s\n", allThumbnails ? "met" : "NOT MET");
  met = met && allThumbnails;
  // Side by side its processes share the machine as the scan's threads do, but each file should
  // cost about what it costs alone.
  const bool undisturbed = peers[1].ProcessMs / fileCount <= 1.5 * aloneMs;
  std::printf("peer undisturbed: one-thread peer at most 1.5 x its time alone a file (%.1f ms): %s\n", 1.5 * aloneMs,
              undisturbed ? "met" : "NOT MET");
  met = met && undisturbed;
  return met ? 0 : 1;
}
