// What we write, read by independent decoders: giflib, ImageMagick, FFmpeg
// and gifsicle's gifdiff must all see the frames we hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gif/gifimage.h"
#include "tests/gif/compositor.h"
#include "tests/gif/fixture.h"

#ifdef MOVINTA_HAVE_GIFLIB
#include <gif_lib.h>
#endif

using namespace gif;
using namespace giftest;
namespace fs = std::filesystem;

namespace {

// 16 x 12: a full-screen first frame, an interlaced frame with its own table
// at an offset, and a frame with transparent holes over the first.
void BuildAnimation(TGIFImage& image) {
  // Six global colours: the first frame's indices, (x / 3 + y) % 6, always fall inside this table.
  for (std::uint32_t c : {0x000000u, 0xFFFFFFu, 0x0000FFu, 0x00FF00u, 0xFF0000u, 0x808080u}) image.GetGlobalColorMap().Add(c);
  // Each frame made here gets a graphic control block with a delay of 10 and dmNoDisposal, so a
  // later frame is composited over what the earlier ones left on screen.
  auto add = [&](int l, int t, int w, int h) {
    auto* f = new TGIFSubImage(&image);
    image.Add(f);
    f->SetBounds(l, t, w, h);
    auto* gce = new TGIFGraphicControlExtension(f);
    f->Extensions().Add(gce);
    gce->SetDelay(10);
    gce->SetDisposal(dmNoDisposal);
    return f;
  };
  TGIFSubImage* a = add(0, 0, 16, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) a->GetScanline(y)[x] = static_cast<std::uint8_t>((x / 3 + y) % 6);
  // The second frame sits at an offset (3, 2) with size 8 x 7, so it covers only part of the 16 x
  // 12 screen and tests placement.
  TGIFSubImage* b = add(3, 2, 8, 7);
  // Twelve grey entries from i * 0x151515; at i = 11 each channel is 0xE7, which stays below
  // 0x100, so no channel carries into the next. The indices (x * y) % 12 always fall inside this
  // local table.
  for (int i = 0; i < 12; ++i) b->ColorMap().Add(static_cast<TColor>(i * 0x151515));
  // An interlaced frame has its rows stored in interlaced order in the file, so each decoder must
  // put them back in place.
  b->SetInterlaced(true);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 8; ++x) b->GetScanline(y)[x] = static_cast<std::uint8_t>((x * y) % 12);
  TGIFSubImage* c = add(0, 0, 16, 12);
  // Index 5 is transparent. Pixels where (x + y) % 3 != 0 take index 5 and show the first frame
  // through; the others take index 2.
  c->GraphicControlExtension()->SetTransparentColorIndex(5);
  c->GraphicControlExtension()->SetTransparent(true);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) c->GetScanline(y)[x] = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 2 : 5);
  // The loop extension goes in at index 0 of the first frame's list, ahead of the graphic control
  // block that add put there.
  auto* loop = new TGIFAppExtNSLoop(a);
  a->Extensions().Insert(0, loop);
}

struct TempFile {
  fs::path path;
  // Each TempFile makes its own directory from the mkdtemp template, under TMPDIR, or under /tmp
  // when TMPDIR is unset or empty, so parallel runs don't collide.
  explicit TempFile(const char* name) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/gifpeerXXXXXX";
    dir = mkdtemp(tmpl.data());
    path = dir / name;
  }
  ~TempFile() {
    // remove_all takes the whole directory, including files put beside path such as PilFrames'
    // delays file; the error_code overload keeps the destructor from throwing.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Write(const Bytes& bytes) const {
    // Binary mode writes the bytes unchanged.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path dir;
};

// Runs a command and returns its standard output; exit status in status.
Bytes RunCommand(const std::string& command, int& status) {
  Bytes out;
  // Reads the command's standard output through the shell. A pipe that can't be opened gives
  // status -1 and no bytes.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  // pclose gives the raw wait status, which is 0 only when the command exited normally with code
  // 0.
  status = pclose(pipe);
  return out;
}

// Concatenates the RGBA of every composited frame, the same layout that ImageMagick's rgba:- and
// FFmpeg's rawvideo output give for a whole animation.
Bytes Composited(TGIFImage& image) {
  Bytes all;
  for (const Frame& f : Composite(image, true)) all.insert(all.end(), f.rgba.begin(), f.rgba.end());
  return all;
}

class GIFPeers : public testing::TestWithParam<TGIFCompression> {};

#ifdef MOVINTA_HAVE_GIFLIB
// giflib's read callback. UserData holds the saved buffer and the read position. It copies no more
// than remains and returns the count it copied; for example, with 10 bytes, position 8 and count 4
// it gives 2.
int ReadFromVector(GifFileType* gif, GifByteType* buffer, int count) {
  auto* source = static_cast<std::pair<const Bytes*, std::size_t>*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), source->first->size() - source->second);
  std::copy_n(source->first->data() + source->second, n, buffer);
  source->second += n;
  return static_cast<int>(n);
}
#endif

TEST_P(GIFPeers, GiflibDecodesTheSamePixels) {
#ifndef MOVINTA_HAVE_GIFLIB
  GTEST_SKIP() << "giflib not found";
#else
  TGIFImage image;
  BuildAnimation(image);
  image.Compression = GetParam();
  const Bytes saved = image.SaveToMemory();
  // source must outlive every giflib call, because the handle keeps a pointer to it as UserData.
  std::pair<const Bytes*, std::size_t> source{&saved, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadFromVector, &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  // DGifSlurp decodes every frame into SavedImages in one call.
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  ASSERT_EQ(gif->ImageCount, image.Images().GetCount());
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& s = gif->SavedImages[i];
    TGIFSubImage* f = image.Images().GetFrame(i);
    EXPECT_EQ(s.ImageDesc.Left, f->GetLeft());
    EXPECT_EQ(s.ImageDesc.Width, f->GetWidth());
    EXPECT_EQ(bool(s.ImageDesc.Interlace), f->GetInterlaced());
    // DGifSlurp puts interlaced rows in place itself.
    const Bytes raster(s.RasterBits, s.RasterBits + f->DataSize());
    // The raster is compared byte for byte with our frame's index data, so both must hold rows in
    // display order.
    EXPECT_EQ(raster, Bytes(f->Data(), f->Data() + f->DataSize())) << "frame " << i;
  }
  // Closing the handle releases the frames giflib decoded.
  DGifCloseFile(gif, &error);
#endif
}

TEST_P(GIFPeers, ImageMagickAndFFmpegShowTheSameFrames) {
  TGIFImage image;
  BuildAnimation(image);
  image.Compression = GetParam();
  TempFile file("anim.gif");
  file.Write(image.SaveToMemory());
  const Bytes expected = Composited(image);
  const std::string path = file.path.string();
  int status = 0;
  // Each outside tool is checked only where its binary exists. Without it, that part of the test
  // passes silently.
  if (fs::exists("/usr/bin/convert-im6.q16")) {
    // -coalesce gives every frame as the full screen after compositing, and rgba:- writes 8-bit
    // RGBA to standard output, to match Composited.
    const Bytes im = RunCommand("/usr/bin/convert-im6.q16 '" + path + "' -coalesce -depth 8 rgba:- 2>/dev/null", status);
    EXPECT_EQ(status, 0);
    // Compared with EXPECT_TRUE so that a failure prints only the size, not the whole byte buffer.
    EXPECT_TRUE(im == expected) << "ImageMagick differs (" << im.size() << " bytes)";
  }
  if (fs::exists("/usr/bin/ffmpeg")) {
    const Bytes ff =
        RunCommand("/usr/bin/ffmpeg -nostdin -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba - 2>/dev/null", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ff == expected) << "FFmpeg differs (" << ff.size() << " bytes)";
  }
}

TEST_P(GIFPeers, GifdiffFindsASavedCopyIdentical) {
  if (!fs::exists("/usr/bin/gifdiff")) GTEST_SKIP() << "gifdiff not installed";
  // The source written by hand with literal codes; the copy by our encoder.
  Bytes pixels(20 * 10);
  // Indices (i * 7 / 5) % 4 stay inside the four-colour table; for example, i = 3 gives 21 / 5 =
  // 4, which is index 0.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 / 5) % 4);
  // The source is built from the fixture's block helpers and ends in the trailer byte 0x3B. It is
  // loaded, then saved again with the encoder under test.
  const Bytes source = Cat({Header(20, 10, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}), GraphicControl(0x05, 7, 3),
                            Image(0, 0, 20, 10, pixels), GraphicControl(0x04, 9, 0),
                            Image(4, 2, 5, 5, Bytes(25, 1), {0x102030, 0x405060}, true), Bytes{0x3B}});
  TGIFImage image;
  image.LoadFromMemory(source);
  image.Compression = GetParam();
  TempFile a("source.gif"), b("copy.gif");
  a.Write(source);
  b.Write(image.SaveToMemory());
  int status = 0;
  // gifdiff's report is printed only when the exit status shows a difference.
  const Bytes report = RunCommand("/usr/bin/gifdiff '" + a.path.string() + "' '" + b.path.string() + "'", status);
  EXPECT_EQ(status, 0) << std::string(report.begin(), report.end());
}

// Each frame of the file as RGBA, one after another, with its delay, as python3-pil plays it.
Bytes PilFrames(const std::string& path, std::vector<int>& delays, int& status) {
  // The script writes each frame's RGBA to standard output and each frame's duration to standard
  // error. The script goes inside double quotes and the path inside single quotes.
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nout = sys.stdout.buffer\n"
      "for i in range(im.n_frames):\n    im.seek(i)\n    sys.stderr.write('%d\\n' % im.info.get('duration', 0))\n"
      "    out.write(im.convert('RGBA').tobytes())\n";
  const std::string delaysFile = path + ".delays";
  // Standard error goes to a file beside the GIF, so the delays stay apart from the pixel bytes;
  // TempFile's directory removal deletes it too.
  Bytes out = RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>'" + delaysFile + "'", status);
  std::ifstream in(delaysFile);
  // PIL reports milliseconds; dividing by 10 gives GIF hundredths, for example 100 ms becomes 10.
  for (int d; in >> d;) delays.push_back(d / 10);
  return out;
}

std::vector<int> ImageMagickDelays(const std::string& path) {
  int status = 0;
  // %T prints each frame's delay in hundredths, one per line.
  const Bytes text = RunCommand("/usr/bin/convert-im6.q16 '" + path + "' -format '%T\\n' info: 2>/dev/null", status);
  std::vector<int> delays;
  std::istringstream in(std::string(text.begin(), text.end()));
  for (int d; in >> d;) delays.push_back(d);
  return delays;
}

// Files other encoders write and every viewer plays: image data of minimum code sizes 9 to 11 (a
// full table of 256 colours, most of them never used), a file with no colour table anywhere, and
// two graphic control blocks before one image. Each shown as ImageMagick and python3-pil show it,
// and with the delays they play.
TEST(GIFPeerFiles, OtherEncodersFilesShowAsImageMagickAndPilShowThem) {
  const int w = 40, h = 24;
  Bytes photo(w * h), other(w * h);
  for (int i = 0; i < w * h; ++i) {
    // photo's largest index is 39 / 3 + 23 * 2 + 4 = 63, and other = 255 - photo reaches 192 to
    // 255, so both ends of the 256-entry table are used. For example, i = 41 gives 0 + 2 + 4 = 6.
    photo[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % w) / 3 + (i / w) * 2 + (i * 7 % 5));
    other[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - photo[static_cast<std::size_t>(i)]);
  }
  std::vector<std::uint32_t> ramp(256);
  // Entry i puts i in bits 16 to 23, 255 - i in bits 8 to 15 and (3i) & 0xFF in the low byte; for
  // example, i = 100 gives 0x649B2C.
  for (std::uint32_t i = 0; i < 256; ++i) ramp[i] = i << 16 | (255 - i) << 8 | (i * 3 & 0xFF);
  const Bytes small = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
  struct Case {
    const char* name;
    Bytes file;
    std::vector<int> delays;
    // The case's expected delays show the later of two control blocks before one image giving that
    // image its delay.
    bool pilColours;  // python3-pil shows a file without colours as grey levels, others black
  } cases[] = {
      {"code sizes 11 and 9",
       Cat({Header(w, h, ramp), GraphicControl(0x04, 10, 0), CodedImage(w, h, photo, 11), GraphicControl(0x04, 10, 0),
            CodedImage(w, h, other, 9), Bytes{0x3B}}),
       {10, 10}, true},
      {"code size 10", Cat({Header(w, h, ramp), CodedImage(w, h, photo, 10), Bytes{0x3B}}), {0}, true},
      {"no colour table", Cat({Header(4, 3, {}), GraphicControl(0x04, 7, 0), Image(0, 0, 4, 3, small, {}, false, 3),
                                GraphicControl(0x04, 7, 0), Image(0, 0, 4, 3, Bytes(small.rbegin(), small.rend()), {}, false, 3),
                                Bytes{0x3B}}),
       {7, 7}, false},
      {"two control blocks",
       Cat({Header(4, 3, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}), GraphicControl(0x04, 20, 0),
            GraphicControl(0x04, 30, 0), Image(0, 0, 4, 3, small), GraphicControl(0x04, 40, 0),
            Image(0, 0, 4, 3, Bytes(small.rbegin(), small.rend())), Bytes{0x3B}}),
       {30, 40}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    Warnings warnings;
    warnings.Attach(image);
    image.LoadFromMemory(c.file);
    // The failure message reads front() only when the check fails, so only when texts is not
    // empty.
    EXPECT_TRUE(warnings.texts.empty()) << warnings.texts.front();
    ASSERT_EQ(image.Images().GetCount(), static_cast<int>(c.delays.size()));
    // Only the cases with wide code sizes check the decoded indices of frame 0 against photo.
    if (std::string(c.name).starts_with("code size")) {
      EXPECT_TRUE(Bytes(image.Images().GetFrame(0)->Data(), image.Images().GetFrame(0)->Data() + w * h) == photo);
    }
    Bytes expected;
    std::vector<int> delays;
    // The expected pixels and delays come from our own compositing of the loaded image. The
    // outside decoders must then agree with it.
    for (const Frame& f : Composite(image, true)) {
      expected.insert(expected.end(), f.rgba.begin(), f.rgba.end());
      delays.push_back(f.delay);
    }
    EXPECT_EQ(delays, c.delays);
    // Selecting such a frame asks for its transparent colour: a frame without a table has black.
    for (int i = 0; i < image.Images().GetCount(); ++i) {
      if (auto* gce = image.Images().GetFrame(i)->GraphicControlExtension()) {
        EXPECT_NO_THROW(gce->GetTransparentColor());
      }
    }

    TempFile file("peer.gif");
    file.Write(c.file);
    const std::string path = file.path.string();
    int status = 0;
    // ImageMagick is checked on pixels and on the delays it reports, but not on its exit status.
    if (fs::exists("/usr/bin/convert-im6.q16")) {
      const Bytes im = RunCommand("/usr/bin/convert-im6.q16 '" + path + "' -coalesce -depth 8 rgba:- 2>/dev/null", status);
      EXPECT_TRUE(im == expected) << "ImageMagick differs (" << im.size() << " bytes)";
      EXPECT_EQ(ImageMagickDelays(path), c.delays) << "ImageMagick plays other delays";
    }
    if (fs::exists("/usr/bin/python3") && c.pilColours) {
      std::vector<int> pilDelays;
      const Bytes pil = PilFrames(path, pilDelays, status);
      EXPECT_EQ(status, 0) << "python3-pil cannot read it";
      EXPECT_TRUE(pil == expected) << "python3-pil differs (" << pil.size() << " bytes)";
      // The single-frame case without a control block has its PIL delays left unchecked.
      if (c.delays != std::vector<int>{0}) {
        EXPECT_EQ(pilDelays, c.delays) << "python3-pil plays other delays";
      }
    }
  }
}

// Each GIFPeers test runs once per encoder, with the suffix LZW or RunLength.
INSTANTIATE_TEST_SUITE_P(Encoders, GIFPeers, testing::Values(gcLZW, gcRLE),
                         [](const testing::TestParamInfo<TGIFCompression>& info) {
                           return std::string(info.param == gcLZW ? "LZW" : "RunLength");
                         });

}  // namespace
