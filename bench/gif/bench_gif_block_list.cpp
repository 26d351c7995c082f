// Reading and freeing a file of a million tiny extension blocks in front of one 1 x 1 frame by the
// GIF library and by giflib's DGifSlurp from the same bytes in memory, in the same run. Prints the
// best and the worst of several runs of each, the ratio of the best times (ours / giflib's)
// against the target of 2, and "met" or "NOT MET"; exits with 1 when the target is not met.
//
// The blocks compared are comments of one byte (5 bytes each): giflib cannot read a block whose
// first sub-block is empty (it takes the byte after the terminator for the next sub-block's size).
// Ours also reads and frees the same number of truly empty blocks (3 bytes each), and writes back
// and copies the image of one-byte blocks, each timed beside the read: each is one pass.
//   bench_gif_block_list [blocks] [runs]
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/common/machine.h"
#include "gif/gifimage.h"
#include "tests/gif_lzw/giflib_peer.h"

using namespace gif;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kTarget = 2.0;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// blocks comments, each of `text` bytes (0 or 1), in front of a 1 x 1 frame.
Bytes ManyBlocks(int blocks, int text) {
  Bytes f = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  f.reserve(f.size() + std::size_t(blocks) * 5 + 32);
  for (int i = 0; i < blocks; ++i) {
    if (text == 0)
      f.insert(f.end(), {0x21, 0xFE, 0x00});
    else
      f.insert(f.end(), {0x21, 0xFE, 0x01, 'x', 0x00});
  }
  // A 1 x 1 frame of colour 0: code size 2, clear, 0, end.
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const Bytes file = ManyBlocks(blocks, 1), empty = ManyBlocks(blocks, 0);
  TGIFLoadOptions options;
  options.DecodeThreads = 1;

  bench::Times ours, theirs, emptyBlocks, save, copy;
  int ourBlocks = 0;
  for (int r = 0; r < runs; ++r) {
    {
      auto start = Clock::now();
      auto image = std::make_unique<TGIFImage>();
      image->LoadFromMemory(file, options);
      ourBlocks = image->Images().GetCount() ? image->Images().GetFrame(0)->Extensions().GetCount() : 0;
      image.reset();
      ours.Add(Seconds(start));
    }
    {
      auto start = Clock::now();
      auto image = std::make_unique<TGIFImage>();
      image->LoadFromMemory(empty, options);
      image.reset();
      emptyBlocks.Add(Seconds(start));
    }
    {
      giflib_peer::MemoryIn in{file};
      int error = 0;
      auto start = Clock::now();
      GifFileType* gif = DGifOpen(&in, giflib_peer::ReadMemory, &error);
      if (!gif || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "giflib could not read the file: %s\n", GifErrorString(gif ? gif->Error : error));
        return 1;
      }
      DGifCloseFile(gif, &error);
      theirs.Add(Seconds(start));
    }
    TGIFImage image;
    image.LoadFromMemory(file, options);
    auto start = Clock::now();
    const Bytes written = image.SaveToMemory();
    save.Add(Seconds(start));
    if (written.size() != file.size()) {
      std::fprintf(stderr, "the blocks were not written back as read (%zu bytes, not %zu)\n", written.size(), file.size());
      return 1;
    }
    start = Clock::now();
    {
      TGIFImage copied;
      copied.Assign(image);
    }
    copy.Add(Seconds(start));
  }
  if (ourBlocks != blocks) {
    std::fprintf(stderr, "read %d blocks, not %d\n", ourBlocks, blocks);
    return 1;
  }
  bench::PrintMachine(1);
  std::printf("%d one-byte comment blocks (%zu bytes), %d runs\n", blocks, file.size(), runs);
  std::printf("read and free: ours %.3f s (worst %.3f); giflib DGifSlurp + DGifCloseFile %.3f s (worst %.3f)\n",
              ours.best, ours.worst, theirs.best, theirs.worst);
  std::printf("read and free %d empty blocks (%zu bytes, which giflib cannot read): ours %.3f s (worst %.3f)\n", blocks,
              empty.size(), emptyBlocks.best, emptyBlocks.worst);
  std::printf("write back: ours %.3f s (worst %.3f); copy and free: ours %.3f s (worst %.3f)\n", save.best, save.worst,
              copy.best, copy.worst);
  const double ratio = ours.best / theirs.best;
  const bool met = ratio <= kTarget;
  std::printf("ratio %.2f (best ours / best giflib), target at most %.1f: %s\n", ratio, kTarget, met ? "met" : "NOT MET");
  return met ? 0 : 1;
}
