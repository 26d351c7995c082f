// The memory a 300-frame 1920 x 1080 animation holds once it is open the way the editor opens it:
// read, frame 0 shown, the frame strip shown, and its working copy written after an edit. What
// the heap holds beyond what it held before is set against the animation's own needs: its
// pixels, the bitmaps its frames have rendered and its encoded size (the file); the goal is at
// most those plus 10%. Prints the ratio held / needs. The process's peak resident memory over
// what it held before the open (VmHWM, whatever holds it: heap, mapped files, threads) is set
// against the pixels alone, with a goal of at most 1.3 times them: through the open, the first
// edit's working copy, and a frame added under the default palette rule (which recolours every
// frame and keeps the whole animation for its undo, its working copy written) and its undo, which
// reads the whole animation back from its snapshot.
//   bench_memory [width height frames]
#include "bench/common/footage_animation.h"
#include "bench/common/machine.h"
#include "editor/frame_strip.h"
#include "editor/model/document.h"
#include "editor/model/registry.h"
#include "editor/model/release_aside.h"
#include "editor/model/settings.h"
#include "editor/commands/frame_commands.h"
#include "editor/model/working_image.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace movinta::editor;

namespace {

int kWidth = 1920, kHeight = 1080, kFrames = 300;
constexpr double kPeakGoal = 1.3;

// Bytes the heap holds now, small blocks and mapped ones.
std::size_t HeapInUse() {
  WaitForReleases();  // what the editor let go of is freed on a thread of its own
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A field of /proc/self/status in bytes (VmRSS: resident now, VmHWM: the peak since
// ResetPeak); 0 where unknown.
std::size_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void ReportPeak(const char* when, std::size_t base, std::size_t pixels) {
  const std::size_t peak = StatusBytes("VmHWM:");
  const std::size_t held = peak > base ? peak - base : 0;
  const double ratio = static_cast<double>(held) / static_cast<double>(pixels);
  std::printf("%s: peak %.1f MB over the %.1f MB held before; pixels %.1f MB; ratio %.2f (goal at most %.2f: %s)\n",
              when, held / 1e6, base / 1e6, pixels / 1e6, ratio, kPeakGoal, ratio <= kPeakGoal ? "met" : "not met");
}

void WriteAnimation(const QString& path) {
  gif::TGIFImage image;
  bench::MakeFootageAnimation(image, kWidth, kHeight, kFrames);
  image.SaveToFile(path.toStdString());
}

struct Needs {
  std::size_t pixels = 0, bitmaps = 0, rendered = 0;
};

Needs NeedsOf(gif::TGIFImage& image) {
  Needs n;
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    gif::TGIFSubImage& f = *image.Images().GetFrame(i);
    n.pixels += f.DataSize();
    if (!f.HasBitmap()) continue;
    const gif::Bitmap& b = f.GetBitmap();
    n.bitmaps += b.RowBytes() * static_cast<std::size_t>(b.Height()) + b.Colors().size() * sizeof(b.Colors()[0]);
    const gif::Bitmap& mask = f.Mask();
    n.bitmaps += mask.RowBytes() * static_cast<std::size_t>(mask.Height());
    ++n.rendered;
  }
  return n;
}

void Report(const char* when, std::size_t held, const Needs& needs, std::size_t encoded) {
  const std::size_t total = needs.pixels + needs.bitmaps + encoded;
  std::printf("%s: holds %.1f MB; pixels %.1f MB + %zu bitmaps %.1f MB + encoded %.1f MB = %.1f MB; ratio %.2f "
              "(goal at most 1.10)\n",
              when, held / 1e6, needs.pixels / 1e6, needs.rendered, needs.bitmaps / 1e6, encoded / 1e6, total / 1e6,
              static_cast<double>(held) / static_cast<double>(total));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 4) {
    kWidth = std::atoi(argv[1]);
    kHeight = std::atoi(argv[2]);
    kFrames = std::atoi(argv[3]);
  }
  QTemporaryDir tmp;
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.path());
  const QString path = tmp.filePath(QStringLiteral("long.gif"));
  WriteAnimation(path);
  const std::size_t encoded = static_cast<std::size_t>(QFileInfo(path).size());

  {
    // The read File > Open makes, aside, of the same file.
    ResetPeak();
    const std::size_t base = StatusBytes("VmRSS:");
    gif::TGIFImage opened;
    opened.LoadFromFile(QFile::encodeName(path).toStdString());
    ReportPeak("File > Open's read, peak", base, NeedsOf(opened).pixels);
  }
  malloc_trim(0);

  TDocuments documents;
  TFrameCommands commands(documents);
  TFrameStrip strip(commands);
  strip.resize(1280, strip.CellHeight() + 40);
  strip.show();
  app.processEvents();
  const std::size_t before = HeapInUse();
  ResetPeak();
  const std::size_t residentBefore = StatusBytes("VmRSS:");

  // Opened as a document, frame 0 shown, the strip filled and painted.
  TMDIChild* document = documents.OpenDocument(path);
  if (!document) {
    std::fprintf(stderr, "the animation did not open\n");
    return 1;
  }
  gif::TGIFImage& image = *SharedImage();
  image.Images().GetFrame(0)->GetBitmap();
  strip.RepaintCells();
  strip.repaint();
  app.processEvents();
  // Memory, not time; the load decodes on the library's threads.
  bench::PrintMachine(QStringLiteral("the load decoding on %1, the rest on the GUI thread")
                          .arg(gif::TGIFLoadOptions{}.EffectiveDecodeThreads())
                          .toUtf8()
                          .constData());
  Report("open, frame 0 and strip shown", HeapInUse() - before, NeedsOf(image), encoded);
  ReportPeak("document open, peak", residentBefore, NeedsOf(image).pixels);

  // The first edit writes the working copy, its frames' data copied from the file opened; the
  // encoded-data cache names that data in the working copy and keeps none of it in memory.
  document->SetModified(true);
  documents.WriteDueCopies();  // as the pause after the edit writes it
  app.processEvents();
  Report("after the working copy is written", HeapInUse() - before, NeedsOf(image), encoded);
  ReportPeak("opened and edited, peak", residentBefore, NeedsOf(image).pixels);

  // A frame added under the default palette rule: every frame is recoloured to one table, the
  // whole animation kept for the undo; then its working copy, and the undo.
  const std::size_t pixels = NeedsOf(image).pixels;
  const gif::Bitmap picture = image.Images().GetFrame(7)->GetBitmap();
  WriteSetting(QString::fromLatin1(sections::kSettings), QStringLiteral("PaletteType"), QString(), true, 0);
  ResetPeak();
  if (commands.InsertBitmapFrame(picture, 150, QStringLiteral("Add Frame")) < 0) {
    std::fprintf(stderr, "the frame was not added\n");
    return 1;
  }
  documents.WriteDueCopies();
  app.processEvents();
  ReportPeak("a frame added, every frame recoloured, and its working copy, peak", residentBefore, pixels);
  ResetPeak();
  commands.Undo();
  documents.WriteDueCopies();
  app.processEvents();
  if (SharedImage()->Images().GetCount() != kFrames) {
    std::fprintf(stderr, "the undo did not take the frame away\n");
    return 1;
  }
  ReportPeak("its undo (the snapshot read back) and the working copy, peak", residentBefore, pixels);
  return 0;
}
