/*
 * Converts between AVI video files and the GIF image model. Import checks that the file is a RIFF
 * "AVI " file and opens a platform video reader. It refuses a declared frame count that the memory
 * budget cannot hold, then decodes frames one by one into GIF frames that share one delay, and
 * finishes by optimizing colour maps and adding a comment. Export renders every frame through a
 * compositor twice: the first pass gathers one colour table, and the second maps each shown frame
 * to 8 bits and hands it to the AVI writer. Both poll the progress object for cancellation between
 * frames and report failures by throwing AviError.
 */
#include "editor/model/avi_transfer.h"

#include "editor/model/avi_file.h"
#include "editor/model/frame_list.h"
#include "editor/model/string_tables.h"
#include "editor/model/working_image.h"
#include "gif/color/quantize.h"
#include "gif/color/reduce.h"
#include "gif/gifimage.h"
#include "gif/render/compositor.h"
#include "platform/video/video_reader.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <unordered_map>

namespace movinta::editor {

namespace {

[[noreturn]] void Fail(const char* text) { throw AviError(text); }

// Copies each row's rowBytes as they stand, so the bitmap keeps the frame's row layout. 8-bit
// frames also carry the first three entries of each palette colour into the bitmap's palette.
gif::Bitmap ToBitmap(const platform::VideoFrame& frame) {
  const bool indexed = frame.bitsPerPixel == 8;
  gif::Bitmap bitmap(frame.width, frame.height, indexed ? gif::PixelFormat::pf8bit : gif::PixelFormat::pf24bit);
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(bitmap.Scanline(y), frame.pixels.data() + std::size_t(y) * frame.rowBytes, frame.rowBytes);
  if (indexed) {
    gif::Palette palette;
    palette.reserve(frame.palette.size());
    for (const auto& c : frame.palette) palette.push_back(gif::Rgb{c[0], c[1], c[2]});
    bitmap.SetColors(std::move(palette));
  }
  return bitmap;
}

// The colours of 24-bit pictures mapped to one table: exactly while they hold at most 256 colours,
// else through the octree's 256 and a nearest-colour lookup.
class FrameColors {
public:
  // Every picture feeds the octree. The exact map stops growing once it holds more than 256
  // colours, and a picture added after that skips the pixel scan.
  void Add(const gif::Bitmap& picture) {
    quantizer_.AddRows(picture.Bits(), picture.RowBytes(), picture.Width(), picture.Height(), 3);
    if (exact_.size() > 256) return;
    for (int y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* p = picture.Scanline(y);
      for (int x = 0; x < picture.Width(); ++x, p += 3) {
        const std::uint32_t key = Key(p);
        // A 257th colour is still let in, its index wrapping to 0, only so that a size above 256
        // marks the overflow; Finish then drops the map.
        if (exact_.size() <= 256 && exact_.find(key) == exact_.end())
          exact_.emplace(key, static_cast<std::uint8_t>(exact_.size()));
      }
    }
  }

  // Call after the last Add and before Map. Indexes follow first-seen order, so each key lands at
  // its own slot; an empty set still gets one black entry.
  void Finish() {
    if (exact_.size() <= 256) {
      palette_.assign(std::max<std::size_t>(exact_.size(), 1), gif::Rgb{});
      for (const auto& [key, index] : exact_) palette_[index] = gif::Rgb{std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)};
    } else {
      palette_ = quantizer_.GetColorTable();
      exact_.clear();
    }
  }

  // Meaningful only after Finish, which empties the map when the colours overflowed.
  bool Exact() const { return !exact_.empty(); }
  const gif::Palette& Colors() const { return palette_; }

  gif::Bitmap Map(const gif::Bitmap& picture) const {
    // With more than 256 colours, each pixel takes its nearest entry in the octree's table.
    if (!Exact()) return gif::ReduceColors(picture, gif::rmPalette, 0, &palette_);
    gif::Bitmap out(picture.Width(), picture.Height(), gif::PixelFormat::pf8bit);
    out.SetColors(palette_);
    for (int y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* p = picture.Scanline(y);
      std::uint8_t* q = out.Scanline(y);
      // at() finds every pixel only when Map gets a picture that was passed to Add.
      for (int x = 0; x < picture.Width(); ++x, p += 3) q[x] = exact_.at(Key(p));
    }
    return out;
  }

private:
  // Pixels are stored blue, green, red: bytes {0x10, 0x20, 0x30} give key 0x302010, and Finish
  // reads red back from bits 16 to 23.
  static std::uint32_t Key(const std::uint8_t* bgr) {
    return std::uint32_t(bgr[2]) << 16 | std::uint32_t(bgr[1]) << 8 | bgr[0];
  }
  gif::TColorQuantizer quantizer_{256, 8};
  std::unordered_map<std::uint32_t, std::uint8_t> exact_;
  gif::Palette palette_;
};

// What one imported frame of this size takes beyond the frame itself: the frame's own pixels and
// bitmap, and the decoded picture it is made from.
std::uint64_t AviFrameMemoryCost(int width, int height) {
  // Adds 3 bytes per pixel for the 24-bit picture, with negative sizes taken as 0; 320x240 adds
  // 230400 bytes.
  return gif::TGIFImage::FrameMemoryCost(width, height) + std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) * 3;
}

}  // namespace

// "clip.gif" becomes "clip.avi", "clip" becomes "clip.avi", and "clip.AVI" is kept as chosen.
QString AviExportName(const QString& chosen) {
  const QFileInfo info(chosen);
  const QString suffix = info.suffix();
  if (suffix.compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0) return chosen;
  const QString base = suffix.isEmpty() ? chosen : chosen.left(chosen.size() - suffix.size() - 1);
  return base + QStringLiteral(".avi");
}

bool ImportAvi(gif::TGIFImage& image, const QString& fileName, IAviProgress& progress) {
  progress.SetPosition(0);
  progress.StepText(Tr(avi_texts::kOpening));
  const std::optional<AviStreamHeader> header = ReadAviStreamHeader(fileName);
  QFile probe(fileName);
  // Bytes 8 to 11 of a RIFF file name its form, and they must read "AVI ".
  if (!probe.open(QIODevice::ReadOnly) || probe.read(12).mid(8, 4) != "AVI ") Fail(avi_texts::kFailedOpenFile);
  probe.close();

  progress.StepText(Tr(avi_texts::kOpeningStream));
  // The header is read first but checked only here, so a file that is not an AVI reports the open
  // failure instead.
  if (!header) Fail(avi_texts::kFailedOpenStream);
  std::unique_ptr<platform::VideoReader> reader;
  try {
    reader = std::make_unique<platform::VideoReader>(QFile::encodeName(fileName).toStdString(), image.MaxFramePixels);
  } catch (const platform::VideoReader::OpenError& e) {
    if (e.step == platform::VideoReader::Step::Open) Fail(avi_texts::kFailedOpenFile);
    if (e.step == platform::VideoReader::Step::Stream) Fail(avi_texts::kFailedOpenStream);
    Fail(avi_texts::kFailedDecompression);
  }

  progress.StepText(Tr(avi_texts::kScanningInfo));
  // Without a declared length or a reader hint, the stream's size is unknown.
  if (header->length == 0 && reader->FrameCountHint() == 0) Fail(avi_texts::kFailedStreamInfo);
  // GIF frame delays are 16-bit, so larger delays are clamped to 0xFFFF.
  const int delay = std::min(AviImportDelay(header->scale, header->rate), 0xFFFF);
  progress.StepText(Tr(avi_texts::kGettingFormat));
  progress.StepText(Tr(avi_texts::kStartingStream));
  progress.StepText(Tr(avi_texts::kReadingFrames));
  image.ColorReduction = 6;
  image.DitherMode = 1;
  // Frames dwStart .. dwLength - 1; a forged count larger than the budget holds is refused before
  // anything is decoded.
  const std::uint64_t first = header->start, end = header->length;
  const std::uint64_t declared = end > first ? end - first : 0;
  const std::uint64_t perFrame = AviFrameMemoryCost(reader->Width(), reader->Height());
  const std::uint64_t cost = image.MemoryCost();
  // Testing cost first keeps the subtraction from wrapping, and dividing avoids multiplying. With
  // a budget of 100 MB, a cost of 40 MB and 1 MB per frame, at most 60 frames are accepted.
  if (cost > image.MemoryBudget || (perFrame > 0 && declared > (image.MemoryBudget - cost) / perFrame))
    Fail(gif::texts::MemoryBudgetExceeded);
  // The last frame's index, clamped to int range; a length of 0 gives -1, shown as 0.
  const int maximum = static_cast<int>(std::min<std::uint64_t>(end, 0x7FFFFFFF)) - 1;
  progress.SetMaximum(std::max(maximum, 0));
  progress.StepText(Tr(avi_texts::kDecompressing).arg(maximum));

  bool cancelled = false;
  platform::VideoFrame decoded;
  for (std::uint64_t d = first; d < end; ++d) {
    if (progress.Cancelled()) {
      cancelled = true;
      break;
    }
    try {
      // A reader that runs out of frames ends the import with what was read.
      if (!reader->Next(decoded)) break;
    } catch (const platform::VideoError&) {
      // A file cut short keeps the frames read before the cut.
      if (image.Images().GetCount() > 0) break;
      Fail(avi_texts::kFailedDecompressFrame);
    }
    try {
      // Frames may come larger than the stream said.
      const gif::TGIFMemoryCharge room(image, AviFrameMemoryCost(decoded.width, decoded.height));
    } catch (const gif::GIFException&) {
      Fail(gif::texts::MemoryBudgetExceeded);
    }
    if (decoded.bitsPerPixel == 8) progress.StepText(Tr(avi_texts::kReadingPalette));
    const int position = static_cast<int>(std::min<std::uint64_t>(d, 0x7FFFFFFF));
    progress.StepText(Tr(avi_texts::kCreatingFrame).arg(position));
    progress.SetPosition(position);
    const int index = image.Add(ToBitmap(decoded));
    gif::TGIFSubImage& frame = *image.Images().GetFrame(index);
    // The loop extension goes on the first frame only.
    if (index == 0) AddLoopExtension(image, 0, 0);
    SetFrameDelay(frame, delay);
  }
  reader.reset();

  // A cancelled import keeps the frames already added but skips the optimization and the comment.
  if (!cancelled && !image.IsEmpty()) {
    progress.StepText(Tr(avi_texts::kOptimizing));
    image.OptimizeColorMaps();
    AddCommentExtension(*image.Images().GetFrame(0),
                        Tr(frame_texts::kCreatedWith) + QString::fromLatin1(kMakerWebPage));
  }
  return !cancelled;
}

bool ExportAvi(const QString& fileName, gif::TGIFImage& image, std::uint32_t backdrop, IAviProgress& progress) {
  const int count = image.Images().GetCount();
  // A stream needs at least one frame and a non-zero size.
  if (count == 0 || image.GetWidth() == 0 || image.GetHeight() == 0) Fail(avi_texts::kFailedBitmapInfo);
  const std::uint32_t scale = AviExportDelay(image);
  // The stream's 8-bit pictures, its format and each frame mapped to it, are asked for with the screen.
  const std::uint64_t mapped = 2 * std::uint64_t(gif::Bitmap::DIBRowBytes(image.GetWidth(), 8)) * std::uint64_t(image.GetHeight());
  gif::TGIFCompositor screen(image, backdrop, gif::PixelFormat::pf24bit, 1, mapped);

  // One colour table for the whole stream, from every frame as shown.
  FrameColors colors;
  // Two passes over the frames: positions 0 to count-1 gather colours, and count to 2*count-1
  // write them.
  progress.SetMaximum(2 * count - 1);
  for (int i = 0; i < count; ++i) {
    progress.SetPosition(i);
    if (progress.Cancelled()) return false;
    colors.Add(screen.Render(i));
  }
  colors.Finish();

  gif::Bitmap format(image.GetWidth(), image.GetHeight(), gif::PixelFormat::pf8bit);
  format.SetColors(colors.Colors());
  AviWriter writer(AviExportName(fileName), format, scale, kAviExportRate);
  if (!writer.Ok()) throw AviError(std::string(avi_texts::kFailedCreateFile) + ": " + writer.Error().toStdString());
  // The second pass renders from frame 0 again, after the compositor is reset.
  screen.Reset();
  for (int i = 0; i < count; ++i) {
    progress.SetPosition(count + i);
    if (progress.Cancelled()) return false;
    const gif::Bitmap& shown = screen.Render(i);
    // A frame marked empty is written as an empty AVI frame, with no picture mapped.
    const bool ok = image.Images().GetFrame(i)->IsEmpty() ? writer.AddEmptyFrame() : writer.AddFrame(colors.Map(shown));
    if (!ok) throw AviError(std::string(avi_texts::kFailedAddFrame) + ": " + writer.Error().toStdString());
  }
  // The file is finished only after every frame was added.
  if (!writer.Commit()) throw AviError(std::string(avi_texts::kFailedCreateFile) + ": " + writer.Error().toStdString());
  return true;
}

}  // namespace movinta::editor
