// LZW decode and encode throughput on 100 frames of 640x480, ours against
// giflib on the same pixels in the same run, and our decoder against the one it
// replaced (bench/gif_lzw/previous_decoder.cpp). All are timed in turns and in
// the processor time of this thread, which a shared machine's other work
// disturbs far less than the clock. Prints megapixels per second and the ratio
// (above 1: ours is faster), then each kind's decode target and whether it is
// met; exits with 1 when one is not, or when a frame differs from giflib's.
//   bench_gif_lzw [frames]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <time.h>
#include <vector>

#include "bench/common/machine.h"
#include "bench/gif_lzw/previous_decoder.h"
#include "gif/lzw/lzw.h"
#include "tests/gif_lzw/giflib_peer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

using Frames = std::vector<std::vector<std::uint8_t>>;

// Soft shapes drifting over a gradient: long runs and repeated rows.
Frames Smooth(int count) {
  Frames frames(static_cast<std::size_t>(count), std::vector<std::uint8_t>(kPixels));
  for (int f = 0; f < count; ++f) {
    auto& p = frames[static_cast<std::size_t>(f)];
    double cx = 320 + 200 * std::cos(f * 0.1), cy = 240 + 150 * std::sin(f * 0.13);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        double d = std::hypot(x - cx, y - cy);
        int v = d < 90 ? 200 + static_cast<int>(d / 10) : (x + y + f) / 8 % 160;
        p[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(v);
      }
  }
  return frames;
}

// A photo-like frame after dithering: a smooth base with noise in every pixel.
Frames Noisy(int count) {
  Frames frames = Smooth(count);
  std::mt19937 rng(42);
  for (auto& p : frames)
    for (auto& v : p) v = static_cast<std::uint8_t>(v + rng() % 24);
  return frames;
}

// Every pixel independent: the worst case for any LZW coder.
Frames Random(int count) {
  Frames frames(static_cast<std::size_t>(count), std::vector<std::uint8_t>(kPixels));
  std::mt19937 rng(7);
  for (auto& p : frames)
    for (auto& v : p) v = static_cast<std::uint8_t>(rng());
  return frames;
}

// Processor time this thread spends in run.
double Seconds(const std::function<void()>& run) {
  timespec a, b;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  run();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  return (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
}

// Best times of each run, taken in turns so that all see the same load of a shared machine.
std::vector<double> BestInTurns(int repeats, const std::vector<std::function<void()>>& runs) {
  std::vector<double> best(runs.size(), 1e9);
  for (int i = 0; i < repeats; ++i)
    for (std::size_t r = 0; r < runs.size(); ++r) best[r] = std::min(best[r], Seconds(runs[r]));
  return best;
}

std::pair<double, double> BestInTurns(int repeats, const std::function<void()>& ours,
                                      const std::function<void()>& theirs) {
  const std::vector<double> best = BestInTurns(repeats, {ours, theirs});
  return {best[0], best[1]};
}

constexpr int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};

// One GIF file holding every frame, written by giflib; interlaced frames go in
// row by row in pass order.
// `out` may hold a buffer from an earlier run: both coders then write into memory already
// mapped, and the kernel's work of mapping fresh pages stays out of the timings.
void GiflibEncodeAll(const Frames& frames, bool interlaced, std::vector<std::uint8_t>& out) {
  out.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&out, giflib_peer::WriteMemory, &error);
  ColorMapObject* map = giflib_peer::MakeColorMap(8);
  bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK;
  for (const auto& p : frames) {
    ok = ok && EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, interlaced, nullptr) == GIF_OK;
    auto* px = const_cast<GifPixelType*>(p.data());
    if (!interlaced) {
      ok = ok && EGifPutLine(gif, px, static_cast<int>(kPixels)) == GIF_OK;
      continue;
    }
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kPassStart[pass]; y < kHeight; y += kPassStep[pass])
        ok = ok && EGifPutLine(gif, px + static_cast<std::size_t>(y) * kWidth, kWidth) == GIF_OK;
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  if (!ok) {
    std::fprintf(stderr, "giflib failed to encode\n");
    std::exit(1);
  }
}

// The same file layout with our encoder's image data.
void OursEncodeAll(const Frames& frames, bool interlaced, std::vector<std::uint8_t>& out,
                                        std::vector<std::size_t>* offsets) {
  const std::vector<std::uint8_t> header = giflib_peer::WrapInGif({}, kWidth, kHeight, 8, false);
  out.assign(header.begin(), header.end());
  out.erase(out.end() - 11, out.end());  // keep header and global table; frames follow
  for (const auto& p : frames) {
    std::uint8_t desc[10] = {0x2C, 0, 0, 0, 0, kWidth & 0xFF, kWidth >> 8,
                             kHeight & 0xFF, kHeight >> 8,
                             static_cast<std::uint8_t>(interlaced ? 0x40 : 0)};
    out.insert(out.end(), desc, desc + 10);
    if (offsets) offsets->push_back(out.size());
    gif::EncodeImageData(0, out, 8, 256, p, interlaced, kHeight, kWidth);
  }
  out.push_back(0x3B);
}

// Where each frame's image data starts in a GIF file, at its code size byte: giflib's file places
// them itself.
std::vector<std::size_t> ImageDataOffsets(std::span<const std::uint8_t> file) {
  auto tableBytes = [](std::uint8_t packed) -> std::size_t {
    return packed & 0x80 ? std::size_t{3} << ((packed & 7) + 1) : 0;
  };
  std::vector<std::size_t> offsets;
  std::size_t p = 13 + tableBytes(file[10]);
  auto skipSubBlocks = [&] {
    while (p < file.size() && file[p] != 0) p += file[p] + 1u;
    ++p;
  };
  while (p < file.size() && file[p] != 0x3B) {
    if (file[p] == 0x21) {
      p += 2;
      skipSubBlocks();
    } else if (file[p] == 0x2C && p + 10 < file.size()) {
      p += 10 + tableBytes(file[p + 9]);
      offsets.push_back(p);
      ++p;  // the code size
      skipSubBlocks();
    } else {
      break;
    }
  }
  return offsets;
}

// `frameDone`, when given, sees each frame's pixels as soon as they are decoded.
void GiflibDecodeAll(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& pixels,
                     bool interlaced, const std::function<void(std::size_t)>& frameDone = {}) {
  std::size_t frame = 0;
  giflib_peer::MemoryIn in{file};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, giflib_peer::ReadMemory, &error);
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == IMAGE_DESC_RECORD_TYPE) {
      bool ok = DGifGetImageDesc(gif) == GIF_OK;
      if (!interlaced) {
        ok = ok && DGifGetLine(gif, pixels.data(), static_cast<int>(kPixels)) == GIF_OK;
      } else {
        for (int pass = 0; pass < 4; ++pass)
          for (int y = kPassStart[pass]; y < kHeight; y += kPassStep[pass])
            ok = ok && DGifGetLine(gif, pixels.data() + static_cast<std::size_t>(y) * kWidth,
                                   kWidth) == GIF_OK;
      }
      if (!ok) {
        std::fprintf(stderr, "giflib failed to decode\n");
        std::exit(1);
      }
      if (frameDone) frameDone(frame);
      ++frame;
    } else {
      break;
    }
  }
  DGifCloseFile(gif, &error);
}

// The decode speed a kind of frame must reach, against giflib, and never below the previous decoder.
struct Target {
  const char* name;
  double giflibRatio;
};

// True when the kind met its target.
bool Run(const Target& target, const Frames& frames, bool interlaced, int repeats) {
  const char* name = target.name;
  const double mpix = static_cast<double>(frames.size() * kPixels) / 1e6;

  std::vector<std::size_t> offsets;
  std::vector<std::uint8_t> ours, theirs;
  OursEncodeAll(frames, interlaced, ours, &offsets);
  GiflibEncodeAll(frames, interlaced, theirs);
  std::vector<std::uint8_t> ourBuffer = ours, theirBuffer = theirs;

  auto [encOurs, encTheirs] = BestInTurns(
      repeats, [&] { OursEncodeAll(frames, interlaced, ourBuffer, nullptr); },
      [&] { GiflibEncodeAll(frames, interlaced, theirBuffer); });

  std::vector<std::uint8_t> pixels(kPixels);
  // Check once that every decoder gives every frame's pixels from both files.
  for (const auto* file : {&ours, &theirs}) {
    const std::vector<std::size_t> starts = file == &ours ? offsets : ImageDataOffsets(*file);
    if (starts.size() != frames.size()) {
      std::fprintf(stderr, "%s: %zu frames found in %s file\n", name, starts.size(), file == &ours ? "our" : "giflib's");
      std::exit(1);
    }
    GiflibDecodeAll(*file, pixels, interlaced, [&](std::size_t f) {
      if (f >= frames.size() || pixels != frames[f]) {
        std::fprintf(stderr, "%s: giflib reads frame %zu differently\n", name, f);
        std::exit(1);
      }
    });
    for (std::size_t f = 0; f < frames.size(); ++f) {
      for (int decoder = 0; decoder < 2; ++decoder) {
        std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
        auto data = std::span(*file).subspan(starts[f]);
        auto r = decoder == 0 ? gif::DecodeLZW(data, pixels, kWidth, kHeight, interlaced)
                              : lzw_previous::DecodeLZW(data, pixels, kWidth, kHeight, interlaced);
        if (r.status != gif::LZWStatus::Ok || pixels != frames[f]) {
          std::fprintf(stderr, "%s: %s decoder differs from giflib at frame %zu of %s file\n", name,
                       decoder == 0 ? "our" : "the previous", f, file == &ours ? "our" : "giflib's");
          std::exit(1);
        }
      }
    }
  }

  const std::vector<double> dec = BestInTurns(
      repeats,
      {[&] {
         for (std::size_t off : offsets)
           gif::DecodeLZW(std::span(ours).subspan(off), pixels, kWidth, kHeight, interlaced);
       },
       [&] { GiflibDecodeAll(ours, pixels, interlaced); },
       [&] {
         for (std::size_t off : offsets)
           lzw_previous::DecodeLZW(std::span(ours).subspan(off), pixels, kWidth, kHeight, interlaced);
       }});
  const double decOurs = dec[0], decTheirs = dec[1], decPrevious = dec[2];

  std::printf("%-18s %3zu frames  data: ours %7.1f KB, giflib %7.1f KB\n", name, frames.size(),
              ours.size() / 1024.0, theirs.size() / 1024.0);
  std::printf("  decode  ours %7.1f Mpx/s  giflib %7.1f Mpx/s  ratio %.2f\n", mpix / decOurs,
              mpix / decTheirs, decTheirs / decOurs);
  std::printf("  encode  ours %7.1f Mpx/s  giflib %7.1f Mpx/s  ratio %.2f\n", mpix / encOurs,
              mpix / encTheirs, encTheirs / encOurs);
  const double vsGiflib = decTheirs / decOurs, vsPrevious = decPrevious / decOurs;
  const bool met = vsGiflib >= target.giflibRatio && vsPrevious >= 1.0;
  std::printf("  decode target: at least %.2f x giflib and the previous decoder (%.1f Mpx/s): "
              "%.2f x giflib, %.2f x previous: %s\n",
              target.giflibRatio, mpix / decPrevious, vsGiflib, vsPrevious, met ? "met" : "NOT MET");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100;
  if (count < 1) count = 1;
  const int repeats = 5;
  bench::PrintMachine("1 (ours and giflib, timed in this thread's processor time)");
  Frames smooth = Smooth(count);
  bool met = Run({"smooth", 4.34}, smooth, false, repeats);
  met = Run({"smooth interlaced", 2.21}, smooth, true, repeats) && met;
  met = Run({"noisy", 1.69}, Noisy(count), false, repeats) && met;
  met = Run({"random", 2.31}, Random(count), false, repeats) && met;
  std::printf("decode targets: %s\n", met ? "all met" : "NOT all met");
  return met ? 0 : 1;
}
