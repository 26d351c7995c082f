// Save As Flash of a 500-frame 640 x 480 animation (a full first frame, then a transparent sprite
// at moving offsets, every third one disposed to the background), with the time split into making
// the pictures and building and writing the movie, beside the same frames composited and encoded
// alone on one thread by the project's own JPEG encoder. The export, too, encodes on one thread; the
// thread that makes its movie composites meanwhile and hands each finished picture's bytes to the
// library, which passes them on to the movie's file. Targets: the whole export takes at most 1.3
// times the JPEG encoding alone, and its CPU time is at most 1.4 times the encoding's. The movie is
// checked against one built picture by picture.
//   bench_flash_export [frames [movie.swf]]     (a movie file named keeps the movie written)
#include "bench/common/machine.h"
#include "editor/model/flash_export.h"
#include "editor/model/working_image.h"
#include "gif/render/compositor.h"
#include "platform/jpeg/jpeg_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <ctime>
#include <string>
#include <vector>

using namespace movinta::editor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 640, kHeight = 480, kQuality = 90;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

std::unique_ptr<gif::TGIFImage> MakeAnimation(int frames) {
  auto image = std::make_unique<gif::TGIFImage>();
  for (int c = 0; c < 256; ++c)
    image->GetGlobalColorMap().Add(
        static_cast<gif::TColor>((c & 0xFF) | ((255 - c) & 0xFF) << 8 | ((c * 3) & 0xFF) << 16));
  image->SetWidth(kWidth);
  image->SetHeight(kHeight);
  std::mt19937 random(11);
  for (int i = 0; i < frames; ++i) {
    auto* frame = new gif::TGIFSubImage(image.get());
    const int w = i == 0 ? kWidth : 320, h = i == 0 ? kHeight : 240;
    const int left = i == 0 ? 0 : (i * 7) % (kWidth - w), top = i == 0 ? 0 : (i * 5) % (kHeight - h);
    frame->SetBounds(left, top, w, h);
    std::uint8_t* p = frame->Data();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = i == 0 || (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (h / 2) * (h / 2);
        p[y * w + x] =
            inside ? static_cast<std::uint8_t>(((x + i) / 6 + y / 12 + (random() % 16 == 0 ? random() % 3 : 0)) % 255)
                   : 255;
      }
    image->Add(frame);
    SetFrameDelay(*frame, 10);
    if (i > 0) {
      gif::TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
      gce->SetTransparent(true);
      gce->SetTransparentColorIndex(255);
      if (i % 3 == 0) gce->SetDisposal(gif::dmBackground);
    }
  }
  AddLoopExtension(*image, 0, 0);
  return image;
}

// The library's exports timed on their way through.
double g_makeJpegMs = 0, g_writeMovieMs = 0;
const TFlashMovieApi kTimed{
    [](int rate) { ReeltideMovieApi().createMovie(rate); },
    [](const char* file, int w, int h, int withAlpha, const unsigned char* alpha) {
      const auto start = Clock::now();
      const int id = ReeltideMovieApi().makeJpeg(file, w, h, withAlpha, alpha);
      g_makeJpegMs += Ms(start);
      return id;
    },
    [](const unsigned char* data, int size, int w, int h, int withAlpha, const unsigned char* alpha) {
      const auto start = Clock::now();
      const int id = ReeltideMovieApi().makeJpegData(data, size, w, h, withAlpha, alpha);
      g_makeJpegMs += Ms(start);
      return id;
    },
    [](const char* font, int code, int count, const int* cmds) {
      return ReeltideMovieApi().makeShape(font, code, count, cmds);
    },
    [] { ReeltideMovieApi().showFrame(); },
    [](int depth, int id) { ReeltideMovieApi().placeObject(depth, id); },
    [](int depth) { ReeltideMovieApi().removeObject(depth); },
    [](const char* file, int w, int h) { return ReeltideMovieApi().setMovieFile(file, w, h); },
    [](const char* file, int w, int h, int rate, int play) {
      const auto start = Clock::now();
      const int ok = ReeltideMovieApi().writeMovie(file, w, h, rate, play);
      g_writeMovieMs += Ms(start);
      return ok;
    },
};

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

movinta::platform::JpegOptions Jpeg() {
  movinta::platform::JpegOptions jpeg;
  jpeg.Quality = kQuality;
  jpeg.FullChroma = true;
  return jpeg;
}

// The movie the export wrote, against one built from the pictures made one after the other on
// this thread, each written to its file before the library reads them all.
bool SameAsPictureByPicture(gif::TGIFImage& image, const QString& movie, const QTemporaryDir& tmp) {
  const QString folder = tmp.filePath(QStringLiteral("one-by-one"));
  QDir().mkpath(folder);
  TFlashExportList list;
  gif::TGIFCompositor screen(image);
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    const std::vector<std::uint8_t> bytes =
        movinta::platform::EncodeJpeg(movinta::platform::PixelsOf(screen.Render(i)), Jpeg());
    QFile file(QDir(folder).filePath(QStringLiteral("ZQF%1.jpg").arg(i)));
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(bytes.data()),
                                                       qint64(bytes.size())) != qint64(bytes.size()))
      return false;
    const gif::TGIFGraphicControlExtension* gce = image.Images().GetFrame(i)->GraphicControlExtension();
    list.push_back({QFile::encodeName(file.fileName()), gce ? gce->GetDelay() : std::uint16_t(0)});
  }
  const QString reference = tmp.filePath(QStringLiteral("one-by-one.swf"));
  const TFlashBuildResult built =
      BuildFlashMovie(int(list.size()), 10, image.GetWidth(), image.GetHeight(), HasLoopExtension(image),
                      QFile::encodeName(reference), list, QFile::encodeName(tmp.filePath(QStringLiteral("x.swf"))));
  QFile a(movie), b(reference);
  return built.Written && a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 500;
  QTemporaryDir tmp;
  const auto image = MakeAnimation(frames);
  // The export makes its movie on a thread of its own (the calling thread only handles events
  // meanwhile): there it composites the frames and hands each finished picture to the library,
  // while the pictures are encoded one at a time on one more thread; the encoding alone runs on one
  // thread.
  bench::PrintMachine(3);
  std::printf("the export: JPEG encoding on 1 thread, compositing and the library on another, the calling thread"
              " waiting; the encoding alone: 1 thread\n");

  // Runs in pairs, the encoding alone then the export, so that both see the same machine; each
  // target is taken from the median of its ratio over the pairs. On a virtual machine one pair in a
  // few may lose its cores to the host for a while, which the guest counts as the thread's own
  // time: five pairs keep one such pair from deciding either target.
  constexpr int kRuns = 5;
  struct Run {
    double compose, encode, encodeCpu, total, totalCpu, pictures, makeJpeg, writeMovie;
  };
  std::vector<Run> runs;
  std::size_t bytes = 0;
  TFlashExportOutcome outcome;
  for (int r = 0; r < kRuns; ++r) {
    Run run{};
    // Compositing alone, then compositing and encoding.
    auto start = Clock::now();
    {
      gif::TGIFCompositor screen(*image);
      for (int i = 0; i < frames; ++i) screen.Render(i);
    }
    run.compose = Ms(start);
    const movinta::platform::JpegOptions jpeg = Jpeg();
    bytes = 0;
    double cpu = CpuMs();
    start = Clock::now();
    {
      gif::TGIFCompositor screen(*image);
      for (int i = 0; i < frames; ++i)
        bytes += movinta::platform::EncodeJpeg(movinta::platform::PixelsOf(screen.Render(i)), jpeg).size();
    }
    run.encode = Ms(start) - run.compose;
    run.encodeCpu = CpuMs() - cpu;

    // The whole export through the real library.
    TFlashExportOptions options;
    options.MovieFile = tmp.filePath(QStringLiteral("movie.swf"));
    options.TempFolder = tmp.path();
    options.FrameRate = 10;
    options.JpegQuality = kQuality;
    Clock::time_point picturesDone;
    options.FrameDone = [&](int index, int count) {
      if (index == count - 1) picturesDone = Clock::now();
    };
    g_makeJpegMs = g_writeMovieMs = 0;
    SetFlashMovieApi(&kTimed);
    cpu = CpuMs();
    start = Clock::now();
    outcome = ExportFlashMovie(*image, options);
    run.total = Ms(start);
    run.totalCpu = CpuMs() - cpu;
    SetFlashMovieApi(nullptr);
    if (!outcome.Written) {
      std::fprintf(stderr, "the export failed\n");
      return 1;
    }
    run.pictures = std::chrono::duration<double, std::milli>(picturesDone - start).count();
    run.makeJpeg = g_makeJpegMs;
    run.writeMovie = g_writeMovieMs;
    std::printf(
        "export: %d frames of %dx%d, %.1f MB of JPEG: %.0f ms in all (CPU %.0f) = the pictures, each handed to the"
        " library as it is finished, %.0f + the shapes, frames and writing the movie %.0f (makeJpegData in all %.0f,"
        " writeMovie %.0f); alone: compositing %.0f, JPEG encoding %.0f (CPU %.0f)\n",
        frames, kWidth, kHeight, bytes / 1e6, run.total, run.totalCpu, run.pictures, run.total - run.pictures,
        run.makeJpeg, run.writeMovie, run.compose, run.encode, run.encodeCpu);
    std::printf("  this pair: export / encoding %.2f, in CPU time %.2f\n", run.total / run.encode,
                run.totalCpu / run.encodeCpu);
    runs.push_back(run);
  }
  if (argc > 2) {
    QFile::remove(QString::fromLocal8Bit(argv[2]));
    QFile::copy(outcome.MovieFile, QString::fromLocal8Bit(argv[2]));
  }
  auto median = [&runs](double (*ratioOf)(const Run&)) {
    std::vector<double> ratios;
    for (const Run& run : runs) ratios.push_back(ratioOf(run));
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
  };
  const double ratio = median([](const Run& r) { return r.total / r.encode; });
  const double cpuRatio = median([](const Run& r) { return r.totalCpu / r.encodeCpu; });
  std::printf("export / own JPEG encoding alone, both encoding on one thread, median of %d pairs: %.2f (target at most"
              " 1.3: %s)\n",
              kRuns, ratio, ratio <= 1.3 ? "met" : "NOT met");
  std::printf("  in CPU time, the export's threads together / the encoding's, median of %d pairs: %.2f (target at most"
              " 1.4: %s)\n",
              kRuns, cpuRatio, cpuRatio <= 1.4 ? "met" : "NOT met");
  const bool same = SameAsPictureByPicture(*image, outcome.MovieFile, tmp);
  std::printf("the movie is byte for byte the one built from pictures made one by one: %s\n", same ? "yes" : "NO");
  if (!same) return 1;
  return 0;
}
