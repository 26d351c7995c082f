// The block sequence, header, trailer, colour tables and string sub-blocks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gif/gifimage.h"
#include "gif/threads.h"
#include "tests/gif/fixture.h"

using namespace gif;
using namespace giftest;

namespace {

// A 1 x 1 image with a two-colour global table, its one pixel at index 1, then the trailer.
Bytes OneDot(const char* version = "89a") {
  return Cat({Header(1, 1, {0x000000, 0xFFFFFF}, version), Image(0, 0, 1, 1, {1}), Bytes{0x3B}});
}

struct LoadCase {
  const char* name;
  Bytes bytes;
  int frames;
  // Null means the load must give no warning at all.
  const char* warning;  // expected warning, or null for none
};

TEST(GIFStream, LoadsTheBlockSequenceAndReportsOddEndings) {
  const Bytes dot = OneDot();
  Bytes lower = dot;
  // The signature is accepted in lower case.
  lower[0] = 'g', lower[1] = 'i', lower[2] = 'f';
  Bytes oddVersion = dot;
  // Version bytes 3 to 5 are replaced; the load must still succeed without a warning.
  oddVersion[3] = 'x', oddVersion[4] = 'y', oddVersion[5] = 'z';
  // The trailer byte is dropped; the load must still give one frame and no warning.
  const Bytes noTrailer(dot.begin(), dot.end() - 1);
  Bytes badTrailer = noTrailer;
  // 0x42 where the trailer should be must warn InvalidTrailer.
  badTrailer.push_back(0x42);
  Bytes zeros = noTrailer;
  const Bytes image = Image(0, 0, 1, 1, {0});
  // Three zero bytes, a second image, one more zero and the trailer: the case expects two frames
  // and no warning.
  zeros.insert(zeros.end(), {0, 0, 0});
  zeros.insert(zeros.end(), image.begin(), image.end());
  zeros.insert(zeros.end(), {0, 0x3B});
  Bytes extensionThenJunk = noTrailer;
  // A comment extension with the one-byte sub-block "c" and its terminator, then the unknown byte
  // 0x99 and an image separator with nothing after it.
  extensionThenJunk.insert(extensionThenJunk.end(), {0x21, 0xFE, 1, 'c', 0, 0x99, 0x2C});
  Bytes unknownBlock = noTrailer;
  // The case expects one frame, so the image after the unknown byte 0x99 is not read.
  unknownBlock.push_back(0x99);
  unknownBlock.insert(unknownBlock.end(), image.begin(), image.end());
  const std::vector<LoadCase> cases = {
      {"plain", dot, 1, nullptr},
      {"size prefix", Cat({Bytes{1, 2, 3, 4}, dot}), 1, nullptr},
      {"lower-case signature", lower, 1, nullptr},
      {"any version", oddVersion, 1, nullptr},
      {"no trailer", noTrailer, 1, nullptr},
      {"other trailer", badTrailer, 1, texts::InvalidTrailer},
      {"zero bytes between blocks", zeros, 2, nullptr},
      {"unknown block", unknownBlock, 1, texts::UnknownBlockType},
      {"extension not followed by an image", extensionThenJunk, 2, texts::UnknownBlockType},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    Warnings warnings;
    warnings.Attach(image);
    image.LoadFromMemory(c.bytes);
    EXPECT_EQ(image.Images().GetCount(), c.frames);
    if (c.warning)
      EXPECT_TRUE(warnings.Has(c.warning));
    else
      EXPECT_TRUE(warnings.texts.empty()) << warnings.texts.front();
  }
}

TEST(GIFStream, RejectsBadHeadersWithTheirTexts) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"no signature", Text("PNG89a\x01\x00\x01\x00\x00\x00\x00;"), texts::InvalidSignature},
      {"empty", Bytes{}, texts::InvalidSignature},
      {"short screen", Text("GIF89a\x01\x00"), texts::PrematureEnd},
      {"short table", Cat({Text("GIF89a"), Bytes{1, 0, 1, 0, 0x81, 0, 0, 1, 2, 3}}), texts::PrematureEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    try {
      image.LoadFromMemory(c.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(GIFStream, WritesTheVersionTheFramesNeed) {
  TGIFImage image;
  // An image with no frames can't be saved, and the error text is UnsupportedVersion. The inner
  // catch checks the text and rethrows so that EXPECT_THROW also sees the type.
  EXPECT_THROW(
      {
        try {
          image.SaveToMemory();
        } catch (const GIFException& e) {
          EXPECT_STREQ(e.what(), texts::UnsupportedVersion);
          throw;
        }
      },
      GIFException);

  image.LoadFromMemory(OneDot("89a"));
  Bytes saved = image.SaveToMemory();
  // A frame with no extensions is written as 87a, even though the file loaded was 89a.
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF87a");

  auto* comment = new TGIFCommentExtension(image.Images().GetFrame(0));
  comment->Text() = {"hi"};
  image.Images().GetFrame(0)->Extensions().Add(comment);
  saved = image.SaveToMemory();
  // A comment extension needs 89a.
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF89a");
}

TEST(GIFStream, WritesTheGlobalTablePaddedToAPowerOfTwo) {
  TGIFImage image;
  image.LoadFromMemory(Cat({Header(1, 1, {}), Image(0, 0, 1, 1, {0}, {0x112233, 0x445566}), Bytes{0x3B}}));
  Bytes saved = image.SaveToMemory();
  // Byte 10 is the screen's packed field; 0x77 has no global-table bit set. Byte 13 must then be
  // the image separator.
  EXPECT_EQ(saved[10], 0x77);  // no global table
  EXPECT_EQ(saved[13], 0x2C);

  for (TColor c : {0x1u, 0x2u, 0x3u, 0x4u, 0x5u}) image.GetGlobalColorMap().Add(c);
  saved = image.SaveToMemory();
  // Five colours: the table flag 0x80, 0x20 for the colour resolution and size bits 2, which gives
  // 2^(2+1) = 8 entries.
  EXPECT_EQ(saved[10], 0x80 | 0x20 | 0x02);
  EXPECT_EQ(saved[13 + 4 * 3], 5);                   // fifth entry's red
  // The five entries fill bytes 13 to 27; three black triples pad the table to eight entries, and
  // the separator follows at 37.
  EXPECT_EQ(Bytes(saved.begin() + 28, saved.begin() + 37), Bytes(9, 0));  // three black triples
  EXPECT_EQ(saved[37], 0x2C);
}

TEST(GIFStream, StringSubBlocksSplitLongLines) {
  ByteWriter out;
  // Each sub-block holds at most 255 bytes behind its length byte. The empty line writes no block,
  // and a 0 byte ends the list.
  WriteStrings(out, {std::string(300, 'x'), "", "ab"});
  const Bytes& b = out.Bytes();
  ASSERT_EQ(b.size(), 1 + 255 + 1 + 45 + 1 + 2 + 1u);
  EXPECT_EQ(b[0], 255);
  // 256 = 1 + 255, and 302 = 256 + 1 + 45.
  EXPECT_EQ(b[256], 45);
  EXPECT_EQ(b[302], 2);
  EXPECT_EQ(b.back(), 0);

  ByteReader in(b);
  TStrings lines;
  ReadStrings(in, lines);
  // Reading back gives one line per sub-block, so the 300-character line returns as 255 and 45
  // characters, and the empty line is gone.
  EXPECT_EQ(lines, (TStrings{std::string(255, 'x'), std::string(45, 'x'), "ab"}));

  // A 0 byte inside a sub-block is data like any other byte.
  const Bytes nul{3, 'a', 0, 'b', 0};
  ByteReader in2(nul);
  // ReadStrings replaces what lines held before.
  ReadStrings(in2, lines);
  EXPECT_EQ(lines, TStrings{std::string("a\0b", 3)});
}

TEST(GIFStream, ReaderNeverPassesItsEnd) {
  const Bytes three{1, 2, 3};
  ByteReader r(three);
  std::uint8_t buf[8] = {};
  // Read returns how many bytes it actually copied, and stops at the end.
  EXPECT_EQ(r.Read(buf, 8), 3u);
  std::uint8_t b = 9;
  // A single-byte read that fails leaves its target unchanged.
  EXPECT_FALSE(r.Read(b));
  EXPECT_EQ(b, 9);
  // Skip clamps at both ends: before the start it stops at 0, and past the end it stops at the
  // end.
  r.Skip(-10);
  EXPECT_EQ(r.Position(), 0u);
  r.Skip(100);
  EXPECT_TRUE(r.AtEnd());
  // ReadCheck throws when it can't read the full count.
  EXPECT_THROW(ReadCheck(r, buf, 1), GIFException);
}

TEST(GIFStream, SmallHelpers) {
  const int bits[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {129, 8}, {256, 8}};
  // The smallest bit count for count colours: 1 or 2 colours give 1 bit, 129 to 256 give 8 bits,
  // and 0 gives 0.
  for (auto [count, expected] : bits) EXPECT_EQ(ColorsToBits(count), expected) << count;
  // 3 pixels of 8 bits are 24 bits, rounded up to 32 bits, which is 4 bytes. 33 one-bit pixels
  // round up to 64 bits, which is 8 bytes.
  EXPECT_EQ(AlignedRowBytes(3, 8, 32), 4);
  EXPECT_EQ(AlignedRowBytes(33, 1, 32), 8);
  EXPECT_EQ(MulDiv(36, 255, 51), 180);
  // 36 * 255 / 51 is exactly 180; 1 * 1 / 2 = 0.5 rounds to 1.
  EXPECT_EQ(MulDiv(1, 1, 2), 1);  // rounds half up
}

// ---------------------------------------------------------------------------
// Colour tables

// Large files are read in parts on several threads; every size around the parts' edges, on any
// number of threads, those the system refuses included, and a pipe of no known size read whole.
TEST(GIFStream, ReadsWholeFilesInPartsOnAnyThreads) {
  char folder[] = "/tmp/gif_read_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/file.gif";
  constexpr std::size_t kPart = std::size_t{4} << 20;
  // A fixed seed, so every run writes the same bytes.
  std::mt19937 random(3);
  // The sizes cover an empty file, a single byte, one byte each side of a part of 4 MiB, and
  // several whole parts plus a remainder.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kPart - 1, kPart, kPart + 1, 3 * kPart + 5}) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    for (int threads : {1, 3, 8}) {
      for (bool refuse : {false, true}) {
        SCOPED_TRACE(testing::Message() << size << " bytes on " << threads << " threads" << (refuse ? ", refused" : ""));
        // The hook is cleared after each read so that the next case runs with threads allowed.
        if (refuse) RefuseThreadForTest = [] { return true; };
        const FileBytes read = ReadFileBytes(path, threads);
        RefuseThreadForTest = nullptr;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin(), bytes.end()));
      }
    }
  }
  const std::string fifo = std::string(folder) + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> piped(300000);
  for (auto& b : piped) b = static_cast<std::uint8_t>(random());
  // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
  // thread while ReadFileBytes reads.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary).write(reinterpret_cast<const char*>(piped.data()), static_cast<std::streamsize>(piped.size())); });
  const FileBytes read = ReadFileBytes(fifo, 4);
  writer.join();
  EXPECT_TRUE(std::equal(read.begin(), read.end(), piped.begin(), piped.end()));
  EXPECT_THROW(ReadFileBytes(std::string(folder) + "/missing.gif", 4), GIFException);
  std::remove(path.c_str());
  std::remove(fifo.c_str());
  rmdir(folder);
}

namespace {
// The process's resident memory, or its peak since ResetPeakMemory, in bytes; 0 where unknown.
std::size_t ResidentBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
  return 0;
}
// Writing 5 to clear_refs resets the peak resident size that VmHWM reports.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Loads the file, its warnings into `warnings`; returns how far the load raised the process's
// peak resident memory, 0 where unknown.
std::size_t LoadFileMeasured(TGIFImage& image, const std::string& path, std::vector<std::string>& warnings) {
  image.OnWarning = [&warnings](const void*, int, const std::string& m) { warnings.push_back(m); };
  ResetPeakMemory();
  const std::size_t resident = ResidentBytes("VmRSS:");
  image.LoadFromFile(path);
  const std::size_t peak = ResidentBytes("VmHWM:");
  // A zero baseline, or a peak no higher than it, gives 0, so an unknown measurement never fails
  // the caller's upper bound.
  return resident && peak > resident ? peak - resident : 0;
}
}  // namespace

// Zero bytes between blocks are skipped however many there are, without the file's memory: an
// animation that a cut download or a preallocating writer left followed by a gigabyte of zeros,
// with no trailer or with a frame after them, loads as it does without them.
TEST(GIFStream, SkipsGigabytesOfZerosWithoutHoldingThem) {
  Bytes pixels(64 * 48);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 64) % 4);
  const Bytes header = Header(64, 48, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  const Bytes frame = Image(0, 0, 64, 48, pixels);
  struct Case {
    const char* name;
    Bytes before, after;  // around the zeros
  } cases[] = {
      {"no trailer", Cat({header, frame, frame}), {}},
      {"a frame after them", Cat({header, frame}), Cat({frame, Bytes{0x3B}})},
  };
  constexpr std::size_t kZeros = std::size_t{1} << 30;
  char folder[] = "/tmp/gif_zeros_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/padded.gif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage plain;
    std::vector<std::string> plainWarnings;
    plain.OnWarning = [&](const void*, int, const std::string& m) { plainWarnings.push_back(m); };
    // The same blocks loaded from memory without the zeros give the reference frames and warnings.
    plain.LoadFromMemory(Cat({c.before, c.after}));
    {
      // Made sparse: the zeros take no disk, only the reading of them costs.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.before.data()), static_cast<std::streamsize>(c.before.size()));
    }
    // Extending the file with truncate adds kZeros zero bytes as a sparse hole after the blocks;
    // the after bytes are then appended.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.before.size() + kZeros)), 0);
    if (!c.after.empty()) {
      std::ofstream out(path, std::ios::binary | std::ios::app);
      out.write(reinterpret_cast<const char*>(c.after.data()), static_cast<std::streamsize>(c.after.size()));
    }
    TGIFImage padded;
    std::vector<std::string> paddedWarnings;
    // A sanitizer's shadow of the buffer's addresses takes an eighth of them.
    EXPECT_LT(LoadFileMeasured(padded, path, paddedWarnings), kZeros / 4) << "held at the peak";
    // The zeros must add no warning of their own.
    EXPECT_EQ(paddedWarnings, plainWarnings);
    ASSERT_EQ(padded.Images().GetCount(), plain.Images().GetCount());
    for (int i = 0; i < plain.Images().GetCount(); ++i) {
      TGIFSubImage& a = *plain.Images().GetFrame(i);
      TGIFSubImage& b = *padded.Images().GetFrame(i);
      EXPECT_TRUE(std::equal(a.Data(), a.Data() + a.DataSize(), b.Data(), b.Data() + b.DataSize())) << "frame " << i;
    }
  }
  std::remove(path.c_str());
  rmdir(folder);
}

// An open holds about a window of the file beside the pixels, not the whole file: frames whose
// image data runs on in sub-blocks long after their few pixels load as they do from memory.
TEST(GIFStream, LetsGoOfTheFileAsItIsWalked) {
  constexpr int kFrames = 64;
  // 4 MiB is 16384 sub-blocks of 256 bytes each, so the whole file is 64 * 4 MiB, about 256 MiB.
  constexpr std::size_t kTail = std::size_t{4} << 20;  // of sub-blocks after each frame's end code
  Bytes frame = Image(0, 0, 1, 1, {1});
  frame.pop_back();  // the terminator, put back after the tail
  for (std::size_t n = 0; n < kTail; n += 256) {
    frame.push_back(255);
    frame.insert(frame.end(), 255, 0xA5);
  }
  // The terminator that closes the image data after the tail.
  frame.push_back(0);
  Bytes file = Header(1, 1, {0x000000, 0xFFFFFF});
  for (int i = 0; i < kFrames; ++i) file.insert(file.end(), frame.begin(), frame.end());
  file.push_back(0x3B);
  char folder[] = "/tmp/gif_walk_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/long.gif";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TGIFImage plain;
  std::vector<std::string> plainWarnings;
  plain.OnWarning = [&](const void*, int, const std::string& m) { plainWarnings.push_back(m); };
  plain.LoadFromMemory(file);
  // Releases the in-memory copy, so it is not resident while the load from the file is measured.
  file = Bytes();
  TGIFImage walked;
  std::vector<std::string> walkedWarnings;
  // The limit is half the total tail, 64 * 4 MiB / 2 = 128 MiB.
  EXPECT_LT(LoadFileMeasured(walked, path, walkedWarnings), kFrames * kTail / 2) << "held at the peak";
  EXPECT_EQ(walkedWarnings, plainWarnings);
  ASSERT_EQ(walked.Images().GetCount(), kFrames);
  // Each frame's single pixel must still be index 1 after its long tail is skipped.
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(walked.Images().GetFrame(i)->Data()[0], 1) << "frame " << i;
  std::remove(path.c_str());
  rmdir(folder);
}

TEST(GIFColorMap, AddsSearchesAndRefusesA257thColour) {
  TGIFImage image;
  TGIFColorMap& map = image.GetGlobalColorMap();
  for (int i = 0; i < 256; ++i) map.Add(static_cast<TColor>(i));
  // A 257th colour throws, and the table keeps its 256 entries.
  EXPECT_THROW(map.Add(0xABCDEF), GIFException);
  EXPECT_EQ(map.GetCount(), 256);

  map.Clear();
  map.Add(0x0000FF);
  map.Add(0x00FF00);
  map.Add(0x0000FF);
  // Without optimisation the duplicated blue is found at index 2; once the table is marked
  // optimised, at index 0.
  EXPECT_EQ(map.IndexOf(0x0000FF), 2);
  map.SetOptimized(true);
  EXPECT_EQ(map.IndexOf(0x0000FF), 0);
  EXPECT_EQ(map.IndexOf(0x123456), -1);
  // AddUnique returns the index of an existing entry instead of adding it again.
  EXPECT_EQ(map.AddUnique(0x00FF00), 1);
  map.Delete(0);
  EXPECT_EQ(map.GetColor(0), 0x00FF00u);
  // An index out of range throws for Delete and for SetColor.
  EXPECT_THROW(map.Delete(5), GIFException);
  EXPECT_THROW(map.SetColor(-1, 0), GIFException);
}

TEST(GIFColorMap, GetColorOutsideTheTableWarns) {
  TGIFImage image;
  Warnings warnings;
  warnings.Attach(image);
  TGIFColorMap& map = image.GetGlobalColorMap();
  try {
    map.GetColor(0);
    ADD_FAILURE();
  } catch (const GIFException& e) {
    // Reading an empty table throws, after it has first warned InvalidColorIndex, which is the
    // first of the two texts below.
    EXPECT_STREQ(e.what(), texts::EmptyColorTable);
  }
  map.Add(0x112233);
  map.Add(0x445566);
  // Index -1 on a table that isn't empty gives entry 0 and a warning instead of throwing.
  EXPECT_EQ(map.GetColor(-1), 0x112233u);
  EXPECT_EQ(warnings.texts, (std::vector<std::string>{texts::InvalidColorIndex, texts::InvalidColorIndex}));
}

TEST(GIFColorMap, WritesPaddedTriples) {
  const struct {
    int count;
    std::size_t bytes;
  } cases[] = {{0, 0}, {1, 6}, {2, 6}, {3, 12}, {5, 24}, {256, 768}};
  for (auto c : cases) {
    TGIFImage image;
    TGIFColorMap& map = image.GetGlobalColorMap();
    for (int i = 0; i < c.count; ++i) map.Add(0x010203);
    ByteWriter out;
    map.SaveToStream(out);
    EXPECT_EQ(out.Bytes().size(), c.bytes) << c.count;
    if (c.count) {
      EXPECT_EQ(out.Bytes()[0], 3);  // red of 0x010203 comes first
    }
  }
}

TEST(GIFColorMap, OptimizeSortsByUseAndRemapsPixelsAndTransparency) {
  TGIFImage image;
  // Entry 1 is used most, entry 2 never; the transparent index points at 0.
  image.LoadFromMemory(Cat({Header(4, 1, {0x0000FF, 0x00FF00, 0xFF0000, 0x000000}), GraphicControl(1, 0, 0),
                            Image(0, 0, 4, 1, {1, 1, 1, 0}), Bytes{0x3B}}));
  TGIFColorMap& map = image.GetGlobalColorMap();
  // Entry 1 is used three times and entry 0 once, through a pixel and the transparent index, so
  // old 1 becomes 0 and old 0 becomes 1. The two unused entries are dropped.
  EXPECT_TRUE(map.Optimize());
  EXPECT_TRUE(map.GetOptimized());
  EXPECT_EQ(map.GetCount(), 2);
  EXPECT_EQ(map.GetColor(0), 0x00FF00u);  // 0xRRGGBB green as 0x00BBGGRR
  EXPECT_EQ(map.GetColor(1), 0xFF0000u);
  TGIFSubImage* frame = image.Images().GetFrame(0);
  EXPECT_EQ(Bytes(frame->Data(), frame->Data() + 4), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(frame->GraphicControlExtension()->GetTransparentColorIndex(), 1);
  // Optimize still returns true when the table is already in order.
  EXPECT_TRUE(map.Optimize());  // now in order: nothing changes
  EXPECT_EQ(map.GetCount(), 2);
}

TEST(GIFColorMap, OptimizeKeepsTheBackgroundAndPlainTextColours) {
  constexpr TColor white = 0xFFFFFF, red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
  struct Case {
    std::vector<std::uint8_t> pixels;
    std::vector<TColor> table;  // after optimising
  };
  // Blue is used by no pixel: it comes back behind the used colours while the
  // table's size allows it, else the background takes the nearest colour.
  const Case cases[] = {{{2, 2, 2, 1, 1, 0}, {green, red, white, blue}}, {{2, 2, 2, 2, 1, 1}, {green, red}}};
  for (const Case& c : cases) {
    TGIFImage image;
    image.SetWidth(6);
    image.SetHeight(1);
    TGIFColorMap& map = image.GetGlobalColorMap();
    for (TColor colour : {white, red, green, blue}) map.Add(colour);
    // Blue, at index 3, is the background. Red and green are the plain-text colours, so both stay
    // in the table.
    image.Header().SetBackgroundColorIndex(3);
    auto* frame = new TGIFSubImage(&image);
    frame->SetBounds(0, 0, 6, 1);
    // The pixels are copied after SetBounds, which gives the frame its 6 x 1 data.
    std::copy(c.pixels.begin(), c.pixels.end(), frame->Data());
    image.Add(frame);
    auto* text = new TGIFTextExtension(frame);
    frame->Extensions().Add(text);
    text->ForegroundColorIndex = 1;
    text->BackgroundColorIndex = 2;

    EXPECT_TRUE(map.Optimize());
    std::vector<TColor> table;
    for (int i = 0; i < map.GetCount(); ++i) table.push_back(map.GetColor(i));
    EXPECT_EQ(table, c.table);
    EXPECT_TRUE(map.GetOptimized());
    // The first case keeps blue behind the used colours; the second has only two entries, so the
    // background ends up on green.
    EXPECT_EQ(map.GetColor(image.Header().GetBackgroundColorIndex()), c.table.size() == 4 ? blue : green);
    EXPECT_EQ(map.GetColor(text->ForegroundColorIndex), red);
    EXPECT_EQ(map.GetColor(text->BackgroundColorIndex), green);
    // The first pixel, old index 2 (green), is now index 0.
    EXPECT_EQ(frame->Data()[0], 0);
  }
}

TEST(GIFColorMap, ConvertsColoursAndImports) {
  // Red goes to the low byte; ColorToRGB ignores the top byte, here 0xFF.
  EXPECT_EQ(TGIFColorMap::RGBToColor({1, 2, 3}), 0x030201u);
  EXPECT_EQ(TGIFColorMap::ColorToRGB(0xFF030201u), (TGIFColor{1, 2, 3}));
  TGIFImage image;
  TGIFColorMap& map = image.GetGlobalColorMap();
  const std::uint8_t quads[] = {3, 2, 1, 0, 6, 5, 4, 0};
  // Quads are read as blue, green, red and a fourth byte, so {6, 5, 4, 0} becomes 0x060504.
  map.ImportColorTable(quads, 2);
  EXPECT_EQ(map.GetColor(1), 0x060504u);
  // Importing an empty palette leaves the table empty.
  map.ImportPalette({});
  EXPECT_EQ(map.GetCount(), 0);
  map.ImportPalette({Rgb{9, 8, 7}});
  EXPECT_EQ(map.ExportPalette(), (Palette{Rgb{9, 8, 7}}));
}

}  // namespace
