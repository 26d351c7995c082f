// The decoder on hand-built code streams and on damaged data: what it writes,
// what status it reports and how far it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gif/lzw/lzw.h"
#include "tests/gif_lzw/lzw_fixtures.h"

namespace {

using gif::LZWStatus;
using lzw_fixtures::Content;
using lzw_fixtures::InSubBlocks;
using lzw_fixtures::PackCodes;

// Every output buffer starts filled with this value, so a pixel the decoder never wrote stays as
// it was; the cases below write F for such pixels.
constexpr std::uint8_t kFill = 0xEE;

// Pairs the output buffer with the decoder's result, so one test can check the pixels, status,
// consumed and decoded counts together.
struct Decoded {
  std::vector<std::uint8_t> pixels;
  gif::LZWDecodeResult result;
};

// Sizes the buffer to exactly width*height pixels and prefills it with kFill before decoding with
// the default trailing arguments. The product is computed in size_t so two ints cannot overflow.
Decoded Decode(std::span<const std::uint8_t> data, int width, int height,
               bool interlaced = false) {
  Decoded d;
  d.pixels.assign(static_cast<std::size_t>(width) * height, kFill);
  d.result = gif::DecodeLZW(data, d.pixels, width, height, interlaced);
  return d;
}

// Encodes at depth 8 with 256 colours, not interlaced; note that EncodeImageData takes height
// before width. EXPECT is used rather than ASSERT because gtest's ASSERT cannot return from a
// function that returns a value, so a failed encode is recorded while the helper still returns.
std::vector<std::uint8_t> Encoded(const std::vector<std::uint8_t>& pixels, int width, int height,
                                  int compression = 0) {
  std::vector<std::uint8_t> data;
  EXPECT_EQ(gif::EncodeImageData(compression, data, 8, 256, pixels, false, height, width),
            gif::EncodeStatus::Ok);
  return data;
}

// With minimum code size 2 the colours are 0..3, so clear is 4, end is 5 and the first string code
// is 6; codes therefore start 3 bits wide.
constexpr unsigned kClear = 4, kEnd = 5;  // minimum code size 2

TEST(GifLzwDecoder, HandBuiltCodeStreams) {
  const auto F = kFill;
  // Each case gives the codes, the frame, the pixels expected in a kFill buffer and the status. In
  // "string of an earlier pair", reading 2 after 1 defines 6 as 1,2, so code 6 yields two more
  // pixels. In "code defined by itself", 6 is read while it is the next free code, so it becomes 3
  // plus its own first pixel (3,3); 7 then becomes 3,3,3, giving 1+2+3 = 6 pixels.
  struct Case {
    const char* name;
    std::vector<unsigned> codes;
    int width, height;
    std::vector<std::uint8_t> pixels;
    LZWStatus status;
  } cases[] = {
      {"plain", {kClear, 1, 2, 3, 0, kEnd}, 2, 2, {1, 2, 3, 0}, LZWStatus::Ok},
      {"no leading clear", {1, 2, 3, kEnd}, 3, 1, {1, 2, 3}, LZWStatus::Ok},
      {"string of an earlier pair", {kClear, 1, 2, 6, kEnd}, 4, 1, {1, 2, 1, 2}, LZWStatus::Ok},
      {"code defined by itself", {kClear, 3, 6, 7, kEnd}, 6, 1, {3, 3, 3, 3, 3, 3}, LZWStatus::Ok},
      {"clear mid-stream", {kClear, 1, 6, kClear, 2, 6, kEnd}, 6, 1, {1, 1, 1, 2, 2, 2},
       LZWStatus::Ok},
      {"clear after the last pixel", {kClear, 1, 2, kClear, kEnd}, 2, 1, {1, 2}, LZWStatus::Ok},
      {"no end code", {kClear, 1, 2, 3, 0}, 2, 2, {1, 2, 3, 0}, LZWStatus::Ok},
      {"end before the last pixel", {kClear, 1, kEnd}, 2, 2, {1, F, F, F}, LZWStatus::ShortData},
      {"end right after clear", {kClear, kEnd}, 1, 1, {F}, LZWStatus::ShortData},
      {"codes past the last pixel", {kClear, 1, 2, 3, kEnd}, 2, 1, {1, 2}, LZWStatus::ExcessData},
      {"string longer than the frame", {kClear, 1, 6}, 1, 2, {1, 1}, LZWStatus::ExcessData},
      {"code above the next free one", {kClear, 1, 7, 2}, 2, 2, {1, F, F, F}, LZWStatus::BadCode},
      {"first code after clear not a colour", {kClear, 6, 1}, 2, 1, {F, F}, LZWStatus::BadCode},
      {"defined-by-itself right after clear", {kClear, 1, kClear, 6}, 3, 1, {1, F, F},
       LZWStatus::BadCode},
      {"data ends before the frame", {kClear, 1, 2, 3, 0}, 3, 2, {1, 2, 3, 0, F, F},
       LZWStatus::BufferUnderrun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The codes are packed into bits at minimum code size 2 and framed in sub-blocks for that
    // size; this is the data the decoder reads.
    auto data = InSubBlocks(2, PackCodes(2, c.codes));
    data.push_back(0x2C);  // the next block of the file
    Decoded d = Decode(data, c.width, c.height);
    EXPECT_EQ(d.pixels, c.pixels);
    EXPECT_EQ(d.result.status, c.status);
    // Whatever the status, including BadCode, the decoder must read through the sub-block
    // terminator and stop before the trailing 0x2C, so a caller can resume from consumed.
    EXPECT_EQ(d.result.consumed, data.size() - 1);
  }
}

// Only the error statuses map to a message. Ok, ExcessData and ShortData give nullptr, so a
// non-null text marks the statuses that deserve a warning.
TEST(GifLzwDecoder, StatusTextsAreTheLibrarysWarnings) {
  EXPECT_EQ(gif::LZWStatusText(LZWStatus::Ok), nullptr);
  EXPECT_EQ(gif::LZWStatusText(LZWStatus::ExcessData), nullptr);
  EXPECT_EQ(gif::LZWStatusText(LZWStatus::ShortData), nullptr);
  EXPECT_STREQ(gif::LZWStatusText(LZWStatus::BadCodeSize), "Invalid GIF data");
  EXPECT_STREQ(gif::LZWStatusText(LZWStatus::BadCode), "Invalid GIF data");
  EXPECT_STREQ(gif::LZWStatusText(LZWStatus::BufferUnderrun), "Decoder bit buffer under-run");
  EXPECT_STREQ(gif::LZWStatusText(LZWStatus::PrematureEnd), "Premature end of data");
}

TEST(GifLzwDecoder, MinimumCodeSizeOneUsesTwoBitCodesFirst) {
  // clear 2, end 3; the width grows to 3 bits as soon as code 4 is next.
  auto data = InSubBlocks(1, lzw_fixtures::PackBits({{2, 2}, {1, 2}, {0, 3}, {4, 3}, {3, 3}}));
  Decoded d = Decode(data, 4, 1);
  EXPECT_EQ(d.result.status, LZWStatus::Ok);
  // The pixels are 1 and 0, then code 4's string, which reading 0 after 1 defined as 1,0.
  EXPECT_EQ(d.pixels, (std::vector<std::uint8_t>{1, 0, 1, 0}));
}

// Byte 0 is the code size under test. The rest are a 3-byte sub-block, a 1-byte sub-block, the
// terminator 0 and a 0x3B belonging to the next block. A rejected size still has its sub-blocks
// walked to the terminator, so consumed stops before 0x3B, and no pixel is written.
TEST(GifLzwDecoder, BadMinimumCodeSizeSkipsTheDataUnread) {
  for (int size : {0, 12, 13, 255}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(size), 3, 1, 2, 3, 1, 9, 0, 0x3B};
    Decoded d = Decode(data, 2, 2);
    EXPECT_EQ(d.result.status, LZWStatus::BadCodeSize);
    EXPECT_EQ(d.result.consumed, data.size() - 1);
    EXPECT_EQ(d.pixels, std::vector<std::uint8_t>(4, kFill));
  }
}

TEST(GifLzwDecoder, MinimumCodeSizesNineToElevenDecodeWithinTheTwelveBitTable) {
  // Wider colour codes leave fewer string codes before the table fills: a
  // picture of repeats long enough to fill it, and clear it, at every size.
  for (int size : {9, 10, 11}) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(testing::Message() << "size " << size << (interlaced ? " interlaced" : ""));
      const int w = 97, h = 61;
      const std::vector<std::uint8_t> pixels = lzw_fixtures::Picture(Content::Runs, w, h, 8, 7);
      // When interlaced, order holds the rows in stream order: stream row r is picture row
      // InterlacedRow(r, h). Decoding that stream interlaced must therefore give pixels back.
      std::vector<std::uint8_t> order = pixels;
      if (interlaced)
        for (int r = 0; r < h; ++r)
          std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(gif::InterlacedRow(static_cast<std::size_t>(r), h)) * w, w,
                      order.begin() + static_cast<std::ptrdiff_t>(r) * w);
      std::vector<std::uint8_t> noise = lzw_fixtures::Picture(Content::Noise, w, h, 8, 3);
      for (const auto* picture : {&order, &noise}) {
        const std::vector<unsigned> codes = lzw_fixtures::CompressCodes(size, *picture);
        auto data = InSubBlocks(size, PackCodes(size, codes));
        data.push_back(0x3B);
        std::vector<std::uint8_t> want = *picture;
        if (interlaced && picture == &order) want = pixels;
        // Noise is compressed as it stands. In an interlaced decode its stream row r lands at
        // picture row InterlacedRow(r, h), and want mirrors that placement.
        if (interlaced && picture == &noise)
          for (int r = 0; r < h; ++r)
            std::copy_n(noise.begin() + static_cast<std::ptrdiff_t>(r) * w, w,
                        want.begin() + static_cast<std::ptrdiff_t>(gif::InterlacedRow(static_cast<std::size_t>(r), h)) * w);
        Decoded d = Decode(data, w, h, interlaced);
        EXPECT_EQ(d.result.status, LZWStatus::Ok);
        EXPECT_EQ(d.result.consumed, data.size() - 1);
        // All pixel values fit in a byte here, so no colour code passes 255 even though these code
        // sizes allow colours above it.
        EXPECT_FALSE(d.result.beyondByte);
        EXPECT_TRUE(d.pixels == want);
      }
    }
  }
}

TEST(GifLzwDecoder, ColourCodesPastTheByteReadAsTheCallersIndexPastTheTable) {
  // Minimum code size 10: clear 1024, end 1025; codes 256..1023 are colours no
  // byte holds. Each reads as the caller's index, and so do the strings made of it.
  const unsigned clear = 1024, end = 1025;
  // Trace: 7 is the first code after the clear and defines nothing. 300 defines 1026 as 7,300.
  // 1027 is the next free code, so it is defined by itself as 300,300. 1023 defines 1028 as
  // 300,300,1023, which the last code then repeats. The eight pixels are 7, 300, 300, 300, 1023,
  // 300, 300, 1023, and each one above 255 is written as 16.
  auto data = InSubBlocks(10, PackCodes(10, {clear, 7, 300, 1027, 1023, 1028, end}));
  std::vector<std::uint8_t> pixels(8, kFill);
  // The sixth argument is the fill value and the seventh is the index written for colour codes
  // past 255; beyondByte reports that such a code was read.
  const gif::LZWDecodeResult r = gif::DecodeLZW(data, pixels, 8, 1, false, kFill, 16);
  EXPECT_EQ(r.status, LZWStatus::Ok);
  EXPECT_TRUE(r.beyondByte);
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{7, 16, 16, 16, 16, 16, 16, 16}));
  // Codes below 256 in the same stream are plain colours.
  auto plain = InSubBlocks(10, PackCodes(10, {clear, 7, 255, 1026, end}));
  std::vector<std::uint8_t> four(4, kFill);
  const gif::LZWDecodeResult p = gif::DecodeLZW(plain, four, 4, 1, false, kFill, 16);
  EXPECT_FALSE(p.beyondByte);
  EXPECT_EQ(four, (std::vector<std::uint8_t>{7, 255, 7, 255}));
}

TEST(GifLzwDecoder, FullTableKeepsTwelveBitCodesUntilTheNextClear) {
  // Root codes alone define one entry each; after 3838 of them entry 4095 is
  // taken and the codes stay 12 bits wide, whatever comes, until a clear.
  std::vector<unsigned> codes = {256};
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 4000; ++i) {
    // Masking keeps every code a root colour below 256, whose pixel is the same value truncated to
    // a byte.
    codes.push_back(static_cast<unsigned>(i * 7) & 0xFF);
    expected.push_back(static_cast<std::uint8_t>(i * 7));
  }
  codes.push_back(4095);  // the last entry: the pixels of codes 3837 and 3838
  expected.push_back(expected[3837]);
  expected.push_back(expected[3838]);
  // The second clear empties the table. 42 is then a first code, and 258, the next free entry,
  // becomes 42,42, so three 42s follow.
  codes.push_back(256);
  codes.push_back(42);
  codes.push_back(258);  // defined by itself right after the clear's first code
  expected.insert(expected.end(), {42, 42, 42});
  codes.push_back(257);
  auto data = InSubBlocks(8, PackCodes(8, codes));
  // One row of 4005 pixels: 4000 root colours, two from entry 4095 and three after the clear.
  Decoded d = Decode(data, static_cast<int>(expected.size()), 1);
  EXPECT_EQ(d.result.status, LZWStatus::Ok);
  EXPECT_EQ(d.pixels, expected);
}

TEST(GifLzwDecoder, InterlacedFramesPlaceEveryRowOnce) {
  for (int height : {1, 2, 3, 4, 5, 8, 9, 16, 33}) {
    for (int width : {1, 3, 40}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      // Rows in stream order: pass by pass.
      std::vector<std::uint8_t> stream;
      // Each row is filled with its own row number and laid out pass by pass: rows 0, 8, 16… then
      // 4, 12… then 2, 6… then the odd rows. The step is 8 for the first two passes, then 4, then
      // 2. Heights below 8 leave some passes empty.
      for (int start : {0, 4, 2, 1})
        for (int y = start; y < height; y += start == 0 ? 8 : start * 2)
          stream.insert(stream.end(), static_cast<std::size_t>(width),
                        static_cast<std::uint8_t>(y));
      Decoded d = Decode(Encoded(stream, width, height), width, height, true);
      EXPECT_EQ(d.result.status, LZWStatus::Ok);
      // The last pixel of each row is enough to catch a row placed at the wrong height or left as
      // kFill, since no row number here reaches 0xEE.
      for (int y = 0; y < height; ++y)
        EXPECT_EQ(d.pixels[static_cast<std::size_t>(y) * width + width - 1], y) << "row " << y;
    }
  }
}

TEST(GifLzwDecoder, AnySubBlockSizeReadsTheSameCodes) {
  auto pixels = lzw_fixtures::Picture(Content::Gradient, 90, 70, 8);
  // The bare code bytes are reframed by InSubBlocks in blocks of blockSize bytes. The set includes
  // 1 and 255, the smallest and largest length a sub-block's length byte allows.
  auto bytes = lzw_fixtures::Unblock(Encoded(pixels, 90, 70));
  for (std::size_t blockSize : {1, 2, 3, 7, 8, 9, 100, 254, 255}) {
    SCOPED_TRACE(blockSize);
    auto data = InSubBlocks(8, bytes, blockSize);
    Decoded d = Decode(data, 90, 70);
    EXPECT_EQ(d.result.status, LZWStatus::Ok);
    // No byte follows the data here, so consumed covers the whole buffer, terminator included.
    EXPECT_EQ(d.result.consumed, data.size());
    EXPECT_EQ(d.pixels, pixels);
  }
}

TEST(GifLzwDecoder, ExtraSubBlocksAfterTheEndCodeAreSkipped) {
  auto pixels = lzw_fixtures::Picture(Content::Noise, 20, 20, 8);
  auto data = Encoded(pixels, 20, 20);
  // Removing the terminator leaves the data open to the junk: a 3-byte sub-block, a 1-byte
  // sub-block, a terminator and two bytes of the next block.
  data.pop_back();  // the terminator
  const std::vector<std::uint8_t> junk = {3, 9, 9, 9, 1, 0xFF, 0, 0x21, 0xF9};
  data.insert(data.end(), junk.begin(), junk.end());
  Decoded d = Decode(data, 20, 20);
  EXPECT_EQ(d.result.status, LZWStatus::Ok);
  // After the end code the decoder skips sub-blocks through the first terminator, so consumed
  // stops before the last two bytes.
  EXPECT_EQ(d.result.consumed, data.size() - 2);
  EXPECT_EQ(d.pixels, pixels);
}

TEST(GifLzwDecoder, ExcessImageDataIsSkippedToItsTerminator) {
  // Data for 30x30 read as a 10x10 frame.
  auto pixels = lzw_fixtures::Picture(Content::Noise, 30, 30, 8);
  auto data = Encoded(pixels, 30, 30);
  data.push_back(0x3B);
  // Only the first 100 pixels fit. The decoder keeps them, reports ExcessData and still skips the
  // rest of the data up to the terminator, stopping before the 0x3B.
  Decoded d = Decode(data, 10, 10);
  EXPECT_EQ(d.result.status, LZWStatus::ExcessData);
  EXPECT_EQ(d.result.consumed, data.size() - 1);
  // The kept pixels are the first 100 of the 30x30 picture in storage order, not its top-left
  // 10x10 corner.
  EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.end(), pixels.begin()));
}

TEST(GifLzwDecoder, TruncationAtEveryOffsetKeepsWhatWasThere) {
  for (bool interlaced : {false, true}) {
    auto pixels = lzw_fixtures::Picture(Content::Runs, 37, 23, 8, 11);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(gif::EncodeImageData(0, data, 8, 256, pixels, interlaced, 23, 37),
              gif::EncodeStatus::Ok);
    for (std::size_t cut = 0; cut < data.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "cut at " << cut << (interlaced ? " interlaced" : ""));
      // A copy of exactly `cut` bytes, so the sanitizer sees any read past it.
      std::vector<std::uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
      Decoded d = Decode(part, 37, 23, interlaced);
      // A truncated input is read to its end, so consumed equals the cut.
      EXPECT_EQ(d.result.consumed, cut);
      // Every cut is reported, even one right before the terminator after the last pixel.
      EXPECT_EQ(d.result.status, LZWStatus::PrematureEnd);
      // Decoded pixels are right and the others keep the fill value.
      std::size_t right = 0, wrong = 0;
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        right += d.pixels[i] == pixels[i];
        wrong += d.pixels[i] != pixels[i] && d.pixels[i] != kFill;
      }
      EXPECT_EQ(wrong, 0u);
      // right must be at least decoded, because every written pixel has to match. Untouched pixels
      // may also match where the picture itself holds kFill.
      EXPECT_GE(right, d.result.decoded);
    }
  }
}

TEST(GifLzwDecoder, SubBlockRunningPastTheEndGivesWhatItHolds) {
  auto pixels = lzw_fixtures::Picture(Content::Gradient, 50, 40, 8);
  auto data = Encoded(pixels, 50, 40);
  // The code size byte and the sub-block's length byte come first, so 140 bytes hold 138 bytes of
  // codes.
  data.resize(140);  // inside the first sub-block of 255
  Decoded d = Decode(data, 50, 40);
  EXPECT_EQ(d.result.status, LZWStatus::PrematureEnd);
  EXPECT_EQ(d.result.consumed, 140u);
  // decoded counts the pixels written in order, so exactly that prefix must match the picture.
  EXPECT_GT(d.result.decoded, 0u);
  EXPECT_TRUE(std::equal(d.pixels.begin(),
                         d.pixels.begin() + static_cast<std::ptrdiff_t>(d.result.decoded),
                         pixels.begin()));
}

TEST(GifLzwDecoder, EndCodeInsideASubBlockCutByTheFileEndIsPrematureEnd) {
  // The sub-block claims 40 bytes; the two that exist hold clear, 1, clear, end.
  const std::vector<std::uint8_t> data = {2, 40, 0x0C, 0x3B};
  Decoded d = Decode(data, 4, 1);
  EXPECT_EQ(d.result.status, LZWStatus::PrematureEnd);
  // Reading the end code does not make the data whole: the sub-block's length runs past the input,
  // so the status is PrematureEnd and consumed takes all four bytes, the 0x3B included. Read low
  // bit first in 3-bit codes, 0x0C gives 4, then 1, then two bits of a code that 0x3B completes as
  // 4, followed by 5.
  EXPECT_EQ(d.result.consumed, data.size());
  EXPECT_EQ(d.pixels, (std::vector<std::uint8_t>{1, kFill, kFill, kFill}));
}

TEST(GifLzwDecoder, EmptyInputIsPrematureEnd) {
  // Without even a code size byte, the decoder reports PrematureEnd having read and written
  // nothing.
  Decoded d = Decode({}, 3, 3);
  EXPECT_EQ(d.result.status, LZWStatus::PrematureEnd);
  EXPECT_EQ(d.result.consumed, 0u);
  EXPECT_EQ(d.pixels, std::vector<std::uint8_t>(9, kFill));
}

TEST(GifLzwDecoder, BufferSmallerThanTheFrameIsNeverWritten) {
  auto pixels = lzw_fixtures::Picture(Content::Noise, 8, 8, 8);
  auto data = Encoded(pixels, 8, 8);
  // The buffer is one pixel short of 8x8. No pixel is written, yet consumed still covers the whole
  // data, so a caller can skip past it.
  std::vector<std::uint8_t> small(63, kFill);
  auto r = gif::DecodeLZW(data, small, 8, 8, false);
  EXPECT_EQ(r.decoded, 0u);
  EXPECT_EQ(r.consumed, data.size());
  EXPECT_EQ(small, std::vector<std::uint8_t>(63, kFill));
}

// Damaged bytes anywhere in valid data: whatever the status, the decoder stays
// inside its input and the frame, and reports a consumed count that a caller
// can continue from.
TEST(GifLzwDecoder, CorruptedBytesNeverLeaveTheBuffers) {
  // The fixed seed makes the 400 trials repeatable.
  std::mt19937 rng(99);
  for (int bits : {2, 5, 8}) {
    auto pixels = lzw_fixtures::Picture(Content::Runs, 31, 17, bits, 4);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(gif::EncodeImageData(0, data, bits, 1 << bits, pixels, false, 17, 31),
              gif::EncodeStatus::Ok);
    for (int trial = 0; trial < 400; ++trial) {
      auto bad = data;
      int flips = 1 + static_cast<int>(rng() % 4);
      // One to four bytes get random values. They can land on the code size, a length byte or code
      // bits.
      for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      for (bool interlaced : {false, true}) {
        Decoded d = Decode(bad, 31, 17, interlaced);
        EXPECT_LE(d.result.consumed, bad.size());
        EXPECT_LE(d.result.decoded, pixels.size());
      }
    }
  }
}

}  // namespace

// The same cut is decoded two ways: into a kFill buffer, and into a 0x5A buffer with kFill as the
// fill argument. Equal results show the fill argument is written into every pixel the data does
// not reach, in interlaced frames too, without changing decoded or status.
TEST(GifLzwDecoder, UnfilledBufferTakesTheFillWhereTheDataDoesNotReach) {
  for (bool interlaced : {false, true}) {
    for (int height : {1, 2, 3, 5, 9, 23}) {
      constexpr int kWidth = 7;
      auto pixels = lzw_fixtures::Picture(Content::Noise, kWidth, height, 8, 5);
      std::vector<std::uint8_t> data;
      ASSERT_EQ(gif::EncodeImageData(0, data, 8, 256, pixels, interlaced, height, kWidth), gif::EncodeStatus::Ok);
      // Cuts step by 3 from empty up to the whole data.
      for (std::size_t cut = 0; cut <= data.size(); cut += 3) {
        SCOPED_TRACE(testing::Message() << "height " << height << " cut at " << cut << (interlaced ? " interlaced" : ""));
        std::vector<std::uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
        const Decoded filled = Decode(part, kWidth, height, interlaced);
        std::vector<std::uint8_t> unfilled(pixels.size(), 0x5A);
        const gif::LZWDecodeResult result = gif::DecodeLZW(part, unfilled, kWidth, height, interlaced, kFill);
        EXPECT_EQ(unfilled, filled.pixels);
        EXPECT_EQ(result.decoded, filled.result.decoded);
        EXPECT_EQ(result.status, filled.result.status);
      }
    }
  }
}

// The sub-blocks walked without decoding, as a load finds where the next block starts, agree with
// the decoder on every cut of data in full, short and single-byte sub-blocks.
TEST(GifLzwDecoder, DataSizeAndPixelBoundHoldOnEveryCut) {
  auto pixels = lzw_fixtures::Picture(Content::Noise, 40, 30, 8, 3);
  auto bytes = lzw_fixtures::Unblock(Encoded(pixels, 40, 30));
  for (std::size_t blockSize : {1, 200, 254, 255}) {
    auto data = InSubBlocks(8, bytes, blockSize);
    // This byte stands for the next block, and the walk must never count it.
    data.push_back(0x2C);
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "blocks of " << blockSize << ", cut at " << cut);
      std::vector<std::uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
      std::vector<std::uint8_t> out(pixels.size(), kFill);
      const gif::LZWDecodeResult r = gif::DecodeLZW(part, out, 40, 30, false);
      // LZWDataSize must give the same count the decoder consumes, and LZWPixelBound must never be
      // below what it decoded.
      EXPECT_EQ(gif::LZWDataSize(part), r.consumed);
      EXPECT_GE(gif::LZWPixelBound(part), r.decoded);
      // Once the cut keeps the terminator, the bound must cover the whole frame.
      if (cut >= data.size() - 1) {
        EXPECT_GE(gif::LZWPixelBound(part), pixels.size());
      }
    }
  }
}
