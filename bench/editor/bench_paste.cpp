// Pasting 50 frames into a long animation as the editor pastes them (each frame with its undo entry,
// one working-copy write at the end), under the default palette rule (every paste merges the
// animation's colour tables into one) beside the same paste under kept palettes, on two animations
// made by the peers: ImageMagick's 100 frames of 640 x 480 with a local table each, and FFmpeg's
// 300 frames of 800 x 600 of noise over a test pattern. Target: the default rule within 2x of kept
// palettes, and the memory in use after the paste is undone back where it was before it (what the
// allocator has handed out and not had back, in every round). Also the
// longest time the paste, a resize and a delete of 50 frames hold the event loop without a turn
// (target 200 ms). `bench_paste IM.gif FFMPEG.gif` takes ready files instead of making them.
#include "bench/common/editor_probes.h"
#include "bench/common/ffmpeg_noise.h"
#include "bench/common/machine.h"
#include "editor/model/document.h"
#include "editor/commands/frame_commands.h"
#include "editor/model/registry.h"
#include "editor/model/release_aside.h"
#include "editor/model/settings.h"
#include "editor/model/working_image.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace movinta::editor;
using bench::LoopTurns;
using bench::StripView;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPasted = 50, kRounds = 3;
constexpr double kTargetRatio = 2.0;
constexpr double kHeldTargetMs = 200;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Memory the process holds, in MB, after the allocator gave back what it holds free: its own
// (anonymous) pages; the pages of files it maps (an undo reads its snapshot through a mapping)
// are the files' and are not counted.
double ResidentMb() {
  WaitForReleases();  // what the editor let go of is freed on a thread of its own
  malloc_trim(0);
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// What the allocator hands out and has not had back, in MB: the memory the program holds. The
// resident figure above also counts free pages the allocator keeps between its chunks, whose number
// moves by tens of MB between like rounds.
double HeapInUseMb() {
  WaitForReleases();
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

bool Run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, arguments);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MakeImageMagickAnimation(const QString& path) {
  const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
  // Each frame is reduced on its own, so each has a table of its own.
  return !convert.isEmpty() &&
         Run(convert, {QStringLiteral("-seed"), QStringLiteral("3"), QStringLiteral("-size"), QStringLiteral("640x480"),
                       QStringLiteral("plasma:fractal"), QStringLiteral("-duplicate"), QStringLiteral("99"),
                       QStringLiteral("-distort"), QStringLiteral("SRT"), QStringLiteral("%[fx:t*3.6]"),
                       QStringLiteral("-set"), QStringLiteral("delay"), QStringLiteral("8"), QStringLiteral("-loop"),
                       QStringLiteral("0"), path});
}

class Dialogs : public IEditDialogs {
public:
  std::optional<ResizeChoice> AskResize(int width, int height) override { return ResizeChoice{width / 2, height / 2}; }
};


struct PasteResult {
  double Ms = 0;
  double HeldMs = 0;
  double UndoMs = 0;
  double MbBefore = 0;
  double MbAfterPaste = 0;
  double MbAfterUndo = 0;
  double HeapBefore = 0, HeapAfterUndo = 0;
  int Frames = 0;
  int Entries = 0;
};

void SetPaletteType(int type) {
  WriteSetting(QString::fromLatin1(sections::kSettings), QStringLiteral("PaletteType"), QString(), true, type);
  // Answered once for all: the palette-defaults question is not asked.
  WriteSetting(QString::fromLatin1(sections::kSettings), QStringLiteral("PaletteDefaults"), QString(), true, 1);
}

bool Measure(const QString& path) {
  std::unique_ptr<TGIFImage> file = ReadGifAside(path).Image;
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return false;
  }
  const int count = file->Images().GetCount();
  const int width = file->GetWidth(), height = file->GetHeight();
  TDocuments documents;
  TMDIChild* document = documents.NewDocument();
  ReplaceSharedImage(std::move(file));
  TFrameCommands commands(documents);
  StripView& view = *static_cast<StripView*>(EditorView());
  // The first working copy, before anything is timed.
  document->SetModified(true);
  documents.WriteDueCopies();
  view.SetSelection(count / 4, count / 4 + kPasted - 1);
  commands.CopyFrames();
  LoopTurns turns;

  auto paste = [&](int paletteType) {
    SetPaletteType(paletteType);
    PasteResult r;
    view.SetSelection(10, 10);
    const int entries = document->History.Count();
    r.MbBefore = ResidentMb();
    r.HeapBefore = HeapInUseMb();
    turns.Start();
    const auto start = Clock::now();
    commands.Paste(false);
    documents.WriteDueCopies();  // the working copy its pause writes, timed with it
    r.Ms = Ms(start);
    r.HeldMs = turns.Stop();
    r.Frames = SharedImage()->Images().GetCount();
    r.Entries = document->History.Count() - entries;
    r.MbAfterPaste = ResidentMb();
    const auto undoStart = Clock::now();
    while (document->History.Count() > entries) commands.Undo();
    r.UndoMs = Ms(undoStart);
    r.MbAfterUndo = ResidentMb();
    r.HeapAfterUndo = HeapInUseMb();
    return r;
  };
  // Alternated and repeated: on a shared machine the quickest of each says most about the work.
  PasteResult kept, merged;
  std::vector<double> keptMs, mergedMs;
  QStringList mergedMemory;
  double worstGrowth = -1e9;  // MB the program holds more after an undo than before its paste
  for (int round = 0; round < kRounds; ++round) {
    const PasteResult k = paste(2), m = paste(0);
    keptMs.push_back(k.Ms);
    worstGrowth = std::max(worstGrowth, m.HeapAfterUndo - m.HeapBefore);
    mergedMemory << QStringLiteral("in use %1 to %2, resident %3 to %4")
                         .arg(m.HeapBefore, 0, 'f', 0)
                         .arg(m.HeapAfterUndo, 0, 'f', 0)
                         .arg(m.MbBefore, 0, 'f', 0)
                         .arg(m.MbAfterUndo, 0, 'f', 0);
    mergedMs.push_back(m.Ms);
    if (round == 0 || k.Ms < kept.Ms) kept = k;
    if (round == 0 || m.Ms < merged.Ms) merged = m;
    kept.HeldMs = std::max(kept.HeldMs, k.HeldMs);
    merged.HeldMs = std::max(merged.HeldMs, m.HeldMs);
  }

  // A delete of 50 frames and a resize, for the event loop's turns.
  view.SetSelection(count / 2, count / 2 + kPasted - 1);
  turns.Start();
  auto start = Clock::now();
  commands.DeleteFrames();
  documents.WriteDueCopies();
  const double deleteMs = Ms(start), deleteHeld = turns.Stop();
  turns.Start();
  start = Clock::now();
  commands.ResizeAnimationCommand();
  documents.WriteDueCopies();
  const double resizeMs = Ms(start), resizeHeld = turns.Stop();

  const double ratio = merged.Ms / kept.Ms;
  std::printf("%s: %d frames of %d x %d, %.1f MB\n", qPrintable(QFileInfo(path).fileName()), count, width, height,
              QFileInfo(path).size() / 1e6);
  const auto row = [](const char* name, const PasteResult& r) {
    std::printf("  paste %d, %-16s %8.1f ms  held %6.1f ms  undo (%d entries) %8.1f ms  memory %5.0f MB, %5.0f pasted, "
                "%5.0f undone\n",
                kPasted, name, r.Ms, r.HeldMs, r.Entries, r.UndoMs, r.MbBefore, r.MbAfterPaste, r.MbAfterUndo);
  };
  row("kept palettes:", kept);
  row("default rule:", merged);
  const auto all = [](const std::vector<double>& ms) {
    QStringList out;
    for (double v : ms) out << QString::number(v, 'f', 0);
    return out.join(QStringLiteral(", "));
  };
  std::printf("  (each of %d rounds, ms: kept palettes %s; default rule %s; the quickest is shown, and the longest hold)\n",
              kRounds, qPrintable(all(keptMs)), qPrintable(all(mergedMs)));
  // A leak grows from round to round.
  std::printf("  (memory before the default rule's paste and after its undo, each round, MB: %s)\n",
              qPrintable(mergedMemory.join(QStringLiteral("; "))));
  const bool ratioMet = ratio <= kTargetRatio;
  const bool memoryMet = worstGrowth <= 16;
  std::printf("  default rule / kept palettes %.2f (target at most %.1f): %s\n", ratio, kTargetRatio,
              ratioMet ? "met" : "NOT met");
  std::printf("  memory in use after its undo, at most %+.0f MB over before the paste in every round (target back where "
              "it was, within 16 MB): %s\n",
              worstGrowth, memoryMet ? "met" : "NOT met");
  const auto held = [](const char* name, double ms, double heldMs) {
    std::printf("  %-26s %8.1f ms, event loop held at most %6.1f ms (target %.0f): %s\n", name, ms, heldMs,
                kHeldTargetMs, heldMs <= kHeldTargetMs ? "met" : "NOT met");
  };
  held("paste, default rule", merged.Ms, merged.HeldMs);
  held("paste, kept palettes", kept.Ms, kept.HeldMs);
  held("delete 50 frames", deleteMs, deleteHeld);
  held("resize to half", resizeMs, resizeHeld);
  if (merged.Frames != kept.Frames) std::printf("  FRAME COUNTS DIFFER: %d and %d\n", merged.Frames, kept.Frames);
  return merged.Frames == kept.Frames;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.path());
  Dialogs dialogs;
  bench::EditorStandIns standIns(dialogs);

  QStringList files;
  for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
  if (files.isEmpty()) {
    const QString im = tmp.path() + QStringLiteral("/imagemagick.gif"), ff = tmp.path() + QStringLiteral("/ffmpeg.gif");
    std::printf("making the animations with ImageMagick and FFmpeg...\n");
    if (!MakeImageMagickAnimation(im) || !bench::MakeFfmpegNoise(ff, 300, 800, 600)) {
      std::fprintf(stderr, "ImageMagick (convert) and FFmpeg (ffmpeg) are needed to make the animations\n");
      return 2;
    }
    files << im << ff;
  }
  bool ok = true;
  for (const QString& file : files) ok = Measure(file) && ok;
  bench::PrintMachine(
      QStringLiteral("edits on the GUI thread, reading and writing on up to %1").arg(gif::TGIFLoadOptions{}.EffectiveDecodeThreads())
          .toUtf8()
          .constData());
  return ok ? 0 : 1;
}
