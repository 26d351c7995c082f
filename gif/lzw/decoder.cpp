// GIF LZW decoder. The sub-blocks' bytes are gathered a few kilobytes at a
// time into one buffer, from which each code is loaded at its own bit
// position, so no code waits on the reading of the one before. Each code's
// string is copied straight into the frame from the place where the decoder
// wrote it before (a colour code's from a strip of the 256 colours), so a
// table entry is only the place and length of a string and no pixel goes
// through a stack.
#include <algorithm>
#include <bit>
#include <cstring>

#include "gif/lzw/lzw.h"

namespace gif {

const char* LZWStatusText(LZWStatus status) {
  switch (status) {
    case LZWStatus::BadCodeSize:
    case LZWStatus::BadCode:
      return "Invalid GIF data";
    case LZWStatus::BufferUnderrun:
      return "Decoder bit buffer under-run";
    case LZWStatus::PrematureEnd:
      return "Premature end of data";
    case LZWStatus::Ok:
    case LZWStatus::ExcessData:
    case LZWStatus::ShortData:
      break;
  }
  return nullptr;
}

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeBits = 12;
// Bytes of image data gathered from the sub-blocks at a time.
constexpr std::size_t kStageBytes = 4096;

inline std::uint64_t LoadLE64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Reads the bytes of the data sub-blocks in order, without their length bytes.
// Never looks past the sub-blocks it has read from except to read the next
// length byte, so `pos` and `blockEnd` always tell where the unread image data
// resumes.
class SubBlockBytes {
public:
  SubBlockBytes(const std::uint8_t* data, std::size_t size, std::size_t pos)
      : data_(data), size_(size), pos_(pos), blockEnd_(pos) {}

  // Copies up to `max` bytes of the sub-blocks to `out`; returns how many (0: the data is over).
  std::size_t Gather(std::uint8_t* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max) {
      if (pos_ < blockEnd_) {
        const std::size_t take = std::min(blockEnd_ - pos_, max - n);
        std::memcpy(out + n, data_ + pos_, take);
        pos_ += take;
        n += take;
        continue;
      }
      if (terminated_ || pos_ >= size_) break;
      std::size_t len = data_[pos_++];
      if (len == 0) {
        terminated_ = true;
        blockEnd_ = pos_;
        break;
      }
      // A sub-block cut short by the end of the input gives what it holds.
      if (len > size_ - pos_) {
        len = size_ - pos_;
        clipped_ = true;
      }
      blockEnd_ = pos_ + len;
    }
    return n;
  }

  bool Terminated() const { return terminated_; }
  // A sub-block that codes were read from claimed more bytes than the input holds.
  bool Clipped() const { return clipped_; }

  // Skips whatever image data is left, through the 0 terminator; returns the
  // position after it, or the input size when the input ends first.
  std::size_t SkipToEnd() {
    if (terminated_) return pos_;
    std::size_t p = blockEnd_;
    while (p < size_) {
      std::size_t len = data_[p++];
      if (len == 0) {
        terminated_ = true;
        return p;
      }
      p += len;
    }
    return size_;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
  std::size_t blockEnd_;
  bool terminated_ = false;
  bool clipped_ = false;
};

// Exact copy of a short run that does not overlap its source; chunks may
// overlap each other but never reach outside [dst, dst + len).
inline void CopyString(std::uint8_t* dst, const std::uint8_t* src, std::size_t len) {
  if (len >= 8) {
    if (len > 32) {
      std::memcpy(dst, src, len);
      return;
    }
    std::size_t i = 0;
    for (; i + 8 < len; i += 8) std::memcpy(dst + i, src + i, 8);
    std::memcpy(dst + len - 8, src + len - 8, 8);
  } else if (len >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + len - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + len - 4, &b, 4);
  } else if (len >= 2) {
    std::uint16_t a, b;
    std::memcpy(&a, src, 2);
    std::memcpy(&b, src + len - 2, 2);
    std::memcpy(dst, &a, 2);
    std::memcpy(dst + len - 2, &b, 2);
  } else {
    *dst = *src;
  }
}

// Pixels in code-stream order laid straight into the frame rows: the whole
// frame is one run of memory.
class FlatOutput {
public:
  FlatOutput(std::uint8_t* base, std::size_t total) : base_(base), total_(total) {}
  void Put(std::size_t at, std::uint8_t v) { base_[at] = v; }
  std::uint8_t Get(std::size_t at) const { return base_[at]; }
  void Copy(std::size_t dst, std::size_t src, std::size_t len) {
    CopyString(base_ + dst, base_ + src, len);
  }
  std::uint8_t* Base() const { return base_; }
  // Where stream position `at` lies in the frame, and the end of the memory
  // that follows it in stream order.
  std::uint8_t* Address(std::size_t at) const { return base_ + at; }
  std::uint8_t* RunEnd(std::size_t) const { return base_ + total_; }
  std::size_t StreamPos(std::size_t frameOffset) const { return frameOffset; }
  bool OneRun(std::size_t, std::size_t) const { return true; }

private:
  std::uint8_t* base_;
  std::size_t total_;
};

// Pixels in code-stream order, i.e. rows in the four interlace passes, put
// into their rows of the frame as they come. Writes move forward row by row
// and copies mostly read recent rows, so each side remembers its last row.
class InterlacedOutput {
public:
  InterlacedOutput(std::uint8_t* base, std::size_t width, std::size_t height)
      : base_(base), width_(width), height_(height) {
    dst_ = src_ = {0, base};  // stream row 0 is frame row 0
  }
  void Put(std::size_t at, std::uint8_t v) { *Locate(at, dst_) = v; }
  std::uint8_t Get(std::size_t at) { return *Locate(at, src_); }
  void Copy(std::size_t dst, std::size_t src, std::size_t len) {
    while (len > 0) {
      std::uint8_t* d = Locate(dst, dst_);
      const std::uint8_t* s = Locate(src, src_);
      std::size_t n = std::min({len, width_ - (src - src_.start), width_ - (dst - dst_.start)});
      CopyString(d, s, n);
      src += n;
      dst += n;
      len -= n;
    }
  }
  std::uint8_t* Base() const { return base_; }
  std::uint8_t* Address(std::size_t at) { return Locate(at, dst_); }
  std::uint8_t* RunEnd(std::size_t at) { return Locate(at, dst_) - (at - dst_.start) + width_; }
  std::size_t StreamPos(std::size_t frameOffset) const {
    return StreamRow(frameOffset / width_, height_) * width_ + frameOffset % width_;
  }
  // Whether stream positions [at, at + len) lie in one row.
  bool OneRun(std::size_t at, std::size_t len) const { return at % width_ + len <= width_; }

private:
  struct Row {
    std::size_t start;  // stream position of the row's first pixel
    std::uint8_t* pixels;
  };

  std::uint8_t* Locate(std::size_t at, Row& cache) const {
    if (at - cache.start < width_) return cache.pixels + (at - cache.start);
    std::size_t r = at / width_;
    const std::size_t row = InterlacedRow(r, height_);
    cache.start = r * width_;
    cache.pixels = base_ + row * width_;
    return cache.pixels + (at - cache.start);
  }

  std::uint8_t* base_;
  std::size_t width_;
  std::size_t height_;
  Row dst_, src_;
};

// A code's string as where its first pixel lies, a byte offset from the frame's first pixel (bits
// 16 to 63, signed), and its length (bits 0 to 12). Each string is copied from where the decoder
// wrote it before, or, for a colour code, from kColourStrings. The fast path takes a string when
// its length and a chunk fit in the room before its limit; kExact in the length makes it too long
// for any such room (kFastSpan at most), so that the exact path takes the clear and end codes and
// strings it must copy piece by piece: an interlaced frame's string whose pixels do not lie in one
// row, and a string whose chunks would read past the end of the frame's memory.
using StringRef = std::uint64_t;
constexpr StringRef kExact = 0x8000;
constexpr std::size_t kFastSpan = kExact;
inline StringRef MakeRef(std::ptrdiff_t offset, std::size_t len) {
  return static_cast<std::uint64_t>(offset) << 16 | len;
}
inline std::ptrdiff_t RefOffset(StringRef s) { return static_cast<std::int64_t>(s) >> 16; }
inline std::size_t RefLength(StringRef s) { return static_cast<std::size_t>(s & 0x1FFF); }
// The length the fast path compares with its room.
inline std::size_t RefSpan(StringRef s) { return static_cast<std::size_t>(s & 0xFFFF); }

// The strings of the colour codes, and room to read a whole copy chunk past the last.
constexpr std::size_t kChunk = 16;
constexpr auto kColourStrings = [] {
  std::array<std::uint8_t, 256 + kChunk> strings{};
  for (std::size_t i = 0; i < 256; ++i) strings[i] = static_cast<std::uint8_t>(i);
  return strings;
}();

// Copies kChunk bytes as one load and one store, so that a chunk reading
// pixels a few places before `dst` reads them before it writes.
inline void CopyChunk(std::uint8_t* dst, const std::uint8_t* src) {
  using Chunk = std::uint8_t __attribute__((vector_size(kChunk)));
  Chunk a;
  std::memcpy(&a, src, sizeof a);
  std::memcpy(dst, &a, sizeof a);
}

// The code-by-code decode. Most codes take the fast path: the string's place
// is read from the table and copied in whole chunks from there, writing past
// its end into pixels that the next codes write again, so a short string's
// copy takes no branch on its length; the next code's entry is known before
// that code is read (the last string plus the pixel after it) and is stored at
// once, so a code defined by itself is read from the table like any other.
// Codes near the end of the frame (or of a row of an interlaced one), clear
// and end codes and bad codes take the exact path. The pixels past the last
// one decoded are left undefined, up to kChunk of them; callers fill them.
// Wide: minimum code sizes past 8, whose colour codes may pass 255. The engine is chosen once per
// frame, so the usual sizes run a loop that carries nothing for them.
template <bool Wide, class Output>
LZWDecodeResult RunSized(SubBlockBytes& input, Output& output, std::size_t total, int minCodeSize,
                         std::uint8_t beyondByte) {
  // Worked on as copies of the caller's: pixel stores may write anywhere as far as the compiler
  // knows, and would make it keep the reader's bits and the output's place in memory.
  SubBlockBytes in = input;
  Output out = output;
  const unsigned clear = 1u << minCodeSize;
  const unsigned end = clear + 1;
  std::uint8_t* const base = out.Base();
  const auto offsetOf = [base](const std::uint8_t* p) {
    return static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base));
  };
  // One slot past the last code: the entry a full table no longer defines is stored there.
  StringRef table[kMaxCodes + 1];
  for (unsigned c = 0; c < std::min(clear, 256u); ++c) table[c] = MakeRef(offsetOf(kColourStrings.data() + c), 1);
  // With codes wider than a byte's colours, the colour codes past 255 take the exact path.
  for (unsigned c = 256; c < clear; ++c) table[c] = kExact | 1;
  table[clear] = table[end] = kExact;
  bool beyond = false;

  int codeSize = minCodeSize + 1;
  unsigned codeMask = (1u << codeSize) - 1;
  unsigned nextFree = clear + 2;  // table[nextFree] holds the entry the next code defines
  // nextFree at which the code size grows, or, with 12-bit codes, one past the full table's.
  unsigned growAt = 1u << codeSize;
  const auto grow = [&] {
    if (codeSize < kMaxCodeBits) ++codeSize;
    codeMask = (1u << codeSize) - 1;
    growAt = codeSize < kMaxCodeBits ? 1u << codeSize : kMaxCodes + 1;
    nextFree = std::min<unsigned>(nextFree, kMaxCodes);
  };
  bool havePrev = false;  // false right after a clear: no entry is defined by the next code
  // The fast path writes at dst while a string and a chunk fit before fastEnd (the end of the
  // frame or of an interlaced frame's row, at most kFastSpan on). It keeps no count: stream
  // position runN is at runStart.
  std::uint8_t* dst = base;
  std::uint8_t* fastEnd = base;
  std::uint8_t* runStart = base;
  std::size_t runN = 0;
  std::size_t n = 0;  // pixels written, as of the last exact step
  LZWStatus status = LZWStatus::Ok;

  // The codes are read from the sub-blocks' bytes gathered here, each at its own bit position
  // (with 8 bytes to spare for the last one's load), so a code is taken without waiting on the
  // reading of the one before it.
  std::uint8_t stage[kStageBytes + 8];
  std::size_t stageBits = 0, at = 0;  // bits gathered, position of the next code
  const auto restage = [&] {
    const std::size_t from = at >> 3, kept = (stageBits >> 3) - from;
    std::memmove(stage, stage + from, kept);
    at &= 7;
    const std::size_t held = kept + in.Gather(stage + kept, kStageBytes - kept);
    std::memset(stage + held, 0, 8);
    stageBits = held * 8;
  };

  for (;;) {
    if (__builtin_expect(at + static_cast<std::size_t>(codeSize) > stageBits, 0)) restage();
    if (at + static_cast<std::size_t>(codeSize) > stageBits) {
      n = runN + static_cast<std::size_t>(dst - runStart);
      // Out of data before an end code: only a loss when pixels are missing.
      if (n < total)
        status = in.Terminated() ? LZWStatus::BufferUnderrun : LZWStatus::PrematureEnd;
      break;
    }
    const unsigned code = static_cast<unsigned>(LoadLE64(stage + (at >> 3)) >> (at & 7)) & codeMask;
    at += static_cast<std::size_t>(codeSize);
    std::size_t len;
    if (__builtin_expect(code <= nextFree, 1)) {
      const StringRef s = table[code];
      len = RefSpan(s);
      if (__builtin_expect(len + kChunk <= static_cast<std::size_t>(fastEnd - dst), 1)) {
        const auto* src = reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(base) + RefOffset(s));
        CopyChunk(dst, src);
        for (std::size_t i = kChunk; i < len; i += kChunk) CopyChunk(dst + i, src + i);
        // A code defined by itself ends with its own first pixel, where the
        // chunk read before it wrote.
        if (code == nextFree) dst[len - 1] = *src;
        if (__builtin_expect(++nextFree >= growAt, 0)) grow();
        // A chunk read from here stays in the room this string was written in.
        table[nextFree] = MakeRef(offsetOf(dst), len + 1);
        dst += len;
        continue;
      }
    }

    // The exact path, in stream positions.
    n = runN + static_cast<std::size_t>(dst - runStart);
    if (code == clear) {
      codeSize = minCodeSize + 1;
      codeMask = (1u << codeSize) - 1;
      nextFree = clear + 2;
      growAt = 1u << codeSize;
      havePrev = false;
      // The next code defines nothing: it takes this path.
      runN = n;
      runStart = fastEnd = dst;
      continue;
    }
    if (code == end) {
      if (n < total) status = LZWStatus::ShortData;
      break;
    }
    if (n >= total) {
      status = LZWStatus::ExcessData;
      break;
    }
    if (code >= clear && (code > nextFree || !havePrev)) {
      status = LZWStatus::BadCode;
      break;
    }
    const std::size_t room = total - n;
    if (code < clear) {
      len = 1;
      if constexpr (Wide) {
        if (code > 255) beyond = true;
        out.Put(n, code > 255 ? beyondByte : static_cast<std::uint8_t>(code));
      } else {
        out.Put(n, static_cast<std::uint8_t>(code));
      }
    } else {
      const StringRef s = table[code];
      len = RefLength(s);
      const std::size_t src = out.StreamPos(static_cast<std::size_t>(RefOffset(s)));
      if (code == nextFree) {
        // The string being defined: the previous one plus its own first pixel.
        out.Copy(n, src, std::min(len - 1, room));
        if (len <= room) out.Put(n + len - 1, out.Get(src));
      } else {
        out.Copy(n, src, std::min(len, room));
      }
    }
    if (room < len) {
      n = total;
      status = LZWStatus::ExcessData;
      break;
    }
    if (havePrev) ++nextFree;
    // Grows as soon as the next free code no longer fits; for a minimum code
    // size of 1 that already happens after the first code.
    if (nextFree >= growAt) grow();
    havePrev = true;
    const std::size_t at = static_cast<std::size_t>(offsetOf(out.Address(n)));
    const bool exact = !out.OneRun(n, len + 1) || at + len + 1 + kChunk > total;
    table[nextFree] = MakeRef(static_cast<std::ptrdiff_t>(at), len + 1) | (exact ? kExact : 0);
    n += len;
    runN = n;
    if (n < total) {
      runStart = dst = out.Address(n);
      fastEnd = dst + std::min<std::size_t>(static_cast<std::size_t>(out.RunEnd(n) - dst), kFastSpan);
    } else {
      runStart = dst = fastEnd = base;
    }
  }
  input = in;
  return {0, status, n, beyond};
}

template <class Output>
LZWDecodeResult Run(SubBlockBytes& input, Output& output, std::size_t total, int minCodeSize,
                    std::uint8_t beyondByte) {
  return minCodeSize > 8 ? RunSized<true>(input, output, total, minCodeSize, beyondByte)
                         : RunSized<false>(input, output, total, minCodeSize, beyondByte);
}

}  // namespace

namespace {

// Reads the minimum code size and runs the decoder with `decode` (given the
// sub-block reader and the code size); settles the status of clipped data and
// how much input was taken.
template <class Decode>
LZWDecodeResult DecodeWith(std::span<const std::uint8_t> data, Decode decode) {
  LZWDecodeResult result;
  if (data.empty()) {
    result.status = LZWStatus::PrematureEnd;
    return result;
  }
  const int minCodeSize = data[0];
  SubBlockBytes in(data.data(), data.size(), 1);
  if (minCodeSize < 1 || minCodeSize > kMaxCodeBits - 1) {
    result.consumed = in.SkipToEnd();
    result.status = LZWStatus::BadCodeSize;
    return result;
  }
  result = decode(in, minCodeSize);
  result.consumed = in.SkipToEnd();
  // Whatever the codes said, data cut off by the end of the file, even just
  // before its terminator, is damaged.
  if ((in.Clipped() || !in.Terminated()) && LZWStatusText(result.status) == nullptr)
    result.status = LZWStatus::PrematureEnd;
  return result;
}

}  // namespace

LZWDecodeResult DecodeLZW(std::span<const std::uint8_t> data, std::span<std::uint8_t> pixels,
                          int width, int height, bool interlaced) {
  // Every pixel holds the caller's fill: the decoder writes it again where the data does not reach.
  if (width > 0 && height > 0 && static_cast<std::size_t>(width) * static_cast<std::size_t>(height) <= pixels.size())
    return DecodeLZW(data, pixels, width, height, interlaced, pixels[0]);
  return DecodeWith(data, [&](SubBlockBytes& in, int minCodeSize) {
    FlatOutput out(pixels.data(), 0);
    return Run(in, out, 0, minCodeSize, kBeyondByte);
  });
}

LZWDecodeResult DecodeLZW(std::span<const std::uint8_t> data, std::span<std::uint8_t> pixels,
                          int width, int height, bool interlaced, std::uint8_t fill, std::uint8_t beyond) {
  if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > pixels.size())
    return DecodeLZW(data, pixels, width, height, interlaced);
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const LZWDecodeResult result = DecodeWith(data, [&](SubBlockBytes& in, int minCodeSize) {
    if (interlaced) {
      InterlacedOutput out(pixels.data(), w, h);
      return Run(in, out, w * h, minCodeSize, beyond);
    }
    FlatOutput out(pixels.data(), w * h);
    return Run(in, out, w * h, minCodeSize, beyond);
  });
  const std::size_t at = std::min(result.decoded, w * h);
  if (!interlaced) {
    std::memset(pixels.data() + at, fill, w * h - at);
    return result;
  }
  // Stream positions from `at` on, row by row in the order the passes bring them.
  for (std::size_t row = at / w; row < h; ++row) {
    const std::size_t from = row == at / w ? at % w : 0;
    std::memset(pixels.data() + InterlacedRow(row, h) * w + from, fill, w - from);
  }
  return result;
}

LZWDecodeResult DecodeLZWStream(std::span<const std::uint8_t> data, std::span<std::uint8_t> pixels,
                                std::size_t total, std::uint8_t beyond) {
  return DecodeWith(data, [&](SubBlockBytes& in, int minCodeSize) {
    const std::size_t room = std::min(total, pixels.size());
    FlatOutput out(pixels.data(), room);
    LZWDecodeResult result = Run(in, out, room, minCodeSize, beyond);
    // Filling a buffer shorter than the frame means it was sized too small:
    // the pixels beyond it are lost, as with data that ends early.
    if (room < total && result.decoded == room && LZWStatusText(result.status) == nullptr)
      result.status = LZWStatus::ShortData;
    return result;
  });
}

std::size_t LZWPixelBound(std::span<const std::uint8_t> data) {
  if (data.empty()) return 0;
  const std::size_t codeBits = std::max<std::size_t>(2, std::size_t{data[0]} + 1);
  const std::uint8_t* d = data.data();
  const std::size_t size = data.size();
  std::size_t bytes = 0;
  for (std::size_t p = 1; p < size;) {
    // See LZWDataSize.
    if (__builtin_expect(d[p] == 255 && size - p > 256, 1)) {
      bytes += 255;
      p += 256;
      continue;
    }
    const std::size_t len = d[p++];
    if (len == 0) break;
    bytes += std::min(len, size - p);
    p += len;
  }
  const std::size_t codes = bytes * 8 / codeBits + 1;
  constexpr std::size_t longest = kMaxCodes;
  if (codes <= longest) return codes * (codes + 1) / 2;
  return longest * (longest + 1) / 2 + (codes - longest) * longest;
}

std::size_t SkipSubBlocks(std::span<const std::uint8_t> data, std::size_t at, bool& terminated) {
  const std::uint8_t* d = data.data();
  const std::size_t size = data.size();
  std::size_t p = at;
  terminated = false;
  while (p < size) {
    // Writers fill their sub-blocks to 255 bytes. Stepping over a full one by a branch on its
    // length byte, rather than by arithmetic on it, lets the processor fetch the next length
    // bytes before this one has arrived, instead of waiting on memory for each in turn.
    if (__builtin_expect(d[p] == 255, 1)) {
      p += 256;
      continue;
    }
    const std::size_t len = d[p++];
    if (len == 0) {
      terminated = true;
      return p;
    }
    p += len;
  }
  return p;
}

std::size_t LZWDataSize(std::span<const std::uint8_t> data) {
  if (data.empty()) return 0;
  bool terminated = false;
  const std::size_t end = SkipSubBlocks(data, 1, terminated);
  return terminated ? end : data.size();
}

std::size_t InterlacedRow(std::size_t streamRow, std::size_t height) {
  const std::size_t pass1 = (height + 7) / 8;
  const std::size_t pass2 = pass1 + (height + 3) / 8;
  const std::size_t pass3 = pass2 + (height + 1) / 4;
  if (streamRow < pass1) return streamRow * 8;
  if (streamRow < pass2) return (streamRow - pass1) * 8 + 4;
  if (streamRow < pass3) return (streamRow - pass2) * 4 + 2;
  return (streamRow - pass3) * 2 + 1;
}

std::size_t StreamRow(std::size_t row, std::size_t height) {
  const std::size_t pass1 = (height + 7) / 8;
  const std::size_t pass2 = pass1 + (height + 3) / 8;
  const std::size_t pass3 = pass2 + (height + 1) / 4;
  if (row % 8 == 0) return row / 8;
  if (row % 8 == 4) return pass1 + row / 8;
  if (row % 4 == 2) return pass2 + row / 4;
  return pass3 + row / 2;
}

}  // namespace gif
