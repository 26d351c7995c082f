#include "editor/image_import.h"

#include "controls/xpress.h"
#include "editor/model/files.h"
#include "editor/model/frame_list.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/text_helpers.h"
#include "editor/model/undo_captions.h"
#include "editor/model/working_image.h"
#include "gif/qt/qimage_adapter.h"
#include "gif/render/compositor.h"
#include "gif/texts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

namespace movinta::editor {

namespace {
constexpr const char* kUnrecognizedType = "%1 is an unrecognized file type!";
constexpr const char* kDropQuestion =
    "Would you like to add this image to the current animation?\r\n Or, would you like to start it as new animation?";
constexpr const char* kMakeDefault = "Make this the &default";
constexpr const char* kCodeSizeRefused =
    "%1: the image data of frame %2 has an LZW minimum code size of %3, outside 1 to 11, and cannot be decoded. "
    "The frame shows its background fill; saving the file writes that fill in place of the picture.";
constexpr const char* kPictureTooLarge = "Error loading %1! The picture is too large.";
constexpr const char* kPictureTooLargeSized = "Error loading %1! The picture is too large: %2 x %3 pixels.";
// A GIF keeps a frame's width and height in 16 bits.
constexpr int kMaxFrameSide = 65535;

void RememberDrop(int result) {
  SettingsStore store;
  RememberDropChoice(store, result);
}

// Frames hold no partial transparency: a picture with an alpha channel becomes what the exports
// show of it, laid over the backdrop of transparent frames. Pictures without one keep their pixels.
QImage OverBackdrop(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  const gif::TColor back = Settings().FrameBackColor;
  QImage flat(image.size(), QImage::Format_RGB32);
  if (flat.isNull()) return {};
  flat.fill(QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF));
  QPainter p(&flat);
  p.drawImage(0, 0, image);
  return flat;
}
}  // namespace

bool PictureToBitmap(const QImage& picture, gif::Bitmap& bitmap) {
  const QImage flat = OverBackdrop(picture);
  if (flat.isNull()) return false;
  bitmap = gif::qt::FromQImage(flat);
  return !bitmap.Empty();
}

QSize DeclaredBmpSize(const QByteArray& head) {
  if (head.size() < 26 || !head.startsWith("BM")) return {};
  const auto* h = reinterpret_cast<const uchar*>(head.constData()) + 14;
  const quint32 headerSize = qFromLittleEndian<quint32>(h);
  qint64 width = 0, height = 0;
  quint16 planes = 0, bits = 0;
  if (headerSize == 12) {
    width = qFromLittleEndian<quint16>(h + 4);
    height = qFromLittleEndian<quint16>(h + 6);
    planes = qFromLittleEndian<quint16>(h + 8);
    bits = qFromLittleEndian<quint16>(h + 10);
  } else if (headerSize >= 16 && head.size() >= 30) {
    width = qFromLittleEndian<qint32>(h + 4);
    height = std::abs(static_cast<qint64>(qFromLittleEndian<qint32>(h + 8)));
    planes = qFromLittleEndian<quint16>(h + 12);
    bits = qFromLittleEndian<quint16>(h + 14);
  }
  const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (width <= 0 || height <= 0 || height > std::numeric_limits<int>::max() || planes != 1 || !knownDepth) return {};
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

namespace {

// Reads a BMP stream whenever the frame limits and the memory budget allow it; Qt's own cap on image
// allocations would refuse a phone's photo. A null picture when it cannot; when the picture is past
// a limit (a side past what a frame can be, more pixels than a frame may have, more memory than the
// budget), tooLarge (when given) takes its size.
QImage ReadBmp(QIODevice& device, QSize* tooLarge) {
  if (tooLarge) *tooLarge = QSize();
  const QSize header = DeclaredBmpSize(device.peek(30));
  QImageReader reader(&device, "BMP");
  reader.setDecideFormatFromContent(false);
  // A negative height is a valid picture whose rows run top down.
  const QSize declared = reader.size();
  QSize size = declared.height() == std::numeric_limits<int>::min()
                   ? QSize()
                   : QSize(declared.width(), std::abs(declared.height()));
  const bool readable = size.isValid() && !size.isEmpty();
  if (!readable) size = header;
  if (!size.isValid() || size.isEmpty()) return {};
  const std::uint64_t pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
  // The decoded picture and the bitmap made from it, 32 bits a pixel each.
  const std::uint64_t bytes = pixels * 8;
  if (size.width() > kMaxFrameSide || size.height() > kMaxFrameSide ||
      pixels > gif::GIFDefaults().MaxFramePixels || bytes > gif::GIFDefaults().MemoryBudget) {
    if (tooLarge) *tooLarge = size;
    return {};
  }
  if (!readable) return {};
  reader.setAllocationLimit(static_cast<int>(std::min<std::uint64_t>(bytes / (1u << 20) + 1, 1u << 30)));
  return reader.read();
}

bool ReadBitmapFile(const QString& fileName, gif::Bitmap& bitmap, QSize* tooLarge) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Only a header that declares an alpha mask reads as a picture with an alpha channel.
  return PictureToBitmap(ReadBmp(file, tooLarge), bitmap);
}

// A picture past a limit is too large, never corrupt: the user hears how large it is.
QString TooLargeText(const QString& fileName, const QSize& size) {
  if (size.isEmpty()) return Tr(kPictureTooLarge).arg(fileName);
  return Tr(kPictureTooLargeSized).arg(fileName).arg(size.width()).arg(size.height());
}
}  // namespace

bool PackedDibToBitmap(const QByteArray& dib, gif::Bitmap& bitmap, bool alpha, QSize* tooLarge) {
  if (tooLarge) *tooLarge = QSize();
  if (dib.size() < 40) return false;
  const auto* p = reinterpret_cast<const uchar*>(dib.constData());
  const quint32 headerSize = qFromLittleEndian<quint32>(p);
  const quint16 bits = qFromLittleEndian<quint16>(p + 14);
  const quint32 compression = qFromLittleEndian<quint32>(p + 16);
  const quint32 colorsUsed = qFromLittleEndian<quint32>(p + 32);
  if (headerSize < 40 || headerSize > static_cast<quint32>(dib.size()) || colorsUsed > 256) return false;
  // Behind a plain info header, bit fields put their masks (red, green, blue, and alpha for the
  // alpha kind) before the colours; larger headers hold them.
  constexpr quint32 kBitFields = 3, kAlphaBitFields = 6;
  const quint32 maskBytes =
      headerSize > 40 ? 0 : compression == kBitFields ? 12 : compression == kAlphaBitFields ? 16 : 0;
  const qsizetype rowsAt = headerSize + maskBytes + 4 * static_cast<qsizetype>(colorsUsed);
  if (rowsAt > dib.size()) return false;
  // The file header a BMP stream starts with, in front of the packed bitmap.
  QByteArray file(14, '\0');
  auto* h = reinterpret_cast<uchar*>(file.data());
  h[0] = 'B';
  h[1] = 'M';
  qToLittleEndian<quint32>(static_cast<quint32>(14 + dib.size()), h + 2);
  qToLittleEndian<quint32>(static_cast<quint32>(14 + rowsAt), h + 10);
  file += dib;
  // Qt reads the colours of the alpha kind as plain bit fields; the alpha is taken below.
  if (compression == kAlphaBitFields) qToLittleEndian<quint32>(kBitFields, file.data() + 14 + 16);
  QBuffer buffer(&file);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImage image = ReadBmp(buffer, tooLarge);
  if (image.isNull()) return false;
  // A BMP stream takes no alpha from 32-bit rows: the opacity comes from the DIB's own pixels, whose
  // rows run bottom up, or top down under a negative height; in the bits its alpha mask names under
  // bit fields, else in the fourth byte.
  quint32 alphaMask = 0xFF000000u;
  if (compression == kBitFields || compression == kAlphaBitFields) {
    const quint32 masksAt = headerSize > 40 ? 40 : headerSize;
    const quint32 masksEnd = headerSize > 40 ? headerSize : headerSize + maskBytes;
    const uchar* masks = p + masksAt;
    alphaMask = 0;
    if (masksEnd - masksAt >= 16) {
      alphaMask = qFromLittleEndian<quint32>(masks + 12);
    } else if (masksEnd - masksAt >= 12) {
      // No alpha mask: the byte the colours leave free holds it, as in a plain 32-bit bitmap.
      const quint32 colours = qFromLittleEndian<quint32>(masks) | qFromLittleEndian<quint32>(masks + 4) |
                              qFromLittleEndian<quint32>(masks + 8);
      if (!(colours & 0xFF000000u)) alphaMask = 0xFF000000u;
    }
  }
  const int width = image.width(), height = image.height();
  const bool bottomUp = qFromLittleEndian<qint32>(p + 8) > 0;
  if (alpha && bits == 32 && alphaMask != 0 && dib.size() >= rowsAt + 4 * static_cast<qsizetype>(width) * height) {
    const int shift = std::countr_zero(alphaMask);
    const quint32 top = alphaMask >> shift;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
      const uchar* row = p + rowsAt + 4 * static_cast<qsizetype>(width) * (bottomUp ? height - 1 - y : y);
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) {
        const quint32 value = (qFromLittleEndian<quint32>(row + 4 * x) & alphaMask) >> shift;
        const quint32 opacity = top == 0xFF ? value : static_cast<quint32>((std::uint64_t(value) * 255 + top / 2) / top);
        out[x] = (out[x] & 0x00FFFFFFu) | (opacity << 24);
      }
    }
  }
  return PictureToBitmap(image, bitmap);
}

namespace {
// A large picture takes seconds to decode: it decodes on a thread of its own while the window stays
// painted, with the hourglass and a bar that shows the work goes on.
void Aside(const std::function<void()>& work) { BusyScope::RunAside(work, Tr(gif::texts::Loading)); }
}  // namespace

int ImportImageFile(IImportHost& host, const QString& fileName, gif::Bitmap& bitmap, std::uint8_t typeCode,
                    bool asBitmapOnly, QString* error) {
  const QString loadError = Tr(texts::kErrorLoading).arg(fileName);
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return kImportFailed;
  };
  if (error) error->clear();
  if (!QFileInfo(fileName).isFile()) return fail(loadError);
  QSize tooLarge;
  if (typeCode == 2) {
    bool ok = false;
    Aside([&] { ok = ReadBitmapFile(fileName, bitmap, &tooLarge); });
    if (ok) return kImportBitmap;
    return fail(tooLarge.isValid() ? TooLargeText(fileName, tooLarge) : loadError);
  }
  if (typeCode == kFileTypeUnknown) return fail(Tr(kUnrecognizedType).arg(FileNameOnly(fileName)));
  if (typeCode != kFileTypeGif) {
    TXpress* imgX = host.Imaging();
    if (!imgX) return fail(loadError);
    imgX->SetMemoryLimit(gif::GIFDefaults().MemoryBudget);
    imgX->SetFileName(fileName, &Aside);
    const std::uint16_t code = imgX->GetErrorCode();
    imgX->SetMemoryLimit(0);
    if ((code & 0xFFFF) != 0) {
      imgX->ClearImage(0);
      return fail(code == TXpress::kTooLarge ? TooLargeText(fileName, imgX->TooLargeSize()) : loadError);
    }
    // A photo's bitmap is hundreds of megabytes: every pass over it runs aside, and the control
    // lets its picture go before the bitmap is made, as the memory budget counts on.
    QByteArray dib;
    bool alpha = false;
    Aside([&] {
      dib = imgX->CopyDIB();
      alpha = imgX->HasAlpha();
    });
    imgX->ClearImage(&Aside);
    bool ok = false;
    Aside([&] {
      ok = PackedDibToBitmap(dib, bitmap, alpha, &tooLarge);
      dib = QByteArray();
    });
    return ok ? kImportBitmap : fail(tooLarge.isValid() ? TooLargeText(fileName, tooLarge) : loadError);
  }

  std::unique_ptr<gif::TGIFImage> scratch = ReadGifAside(fileName).Image;
  if (!scratch) {
    MessageBeep();
    return fail(loadError);
  }
  if (asBitmapOnly) {
    const gif::Bitmap* whole = scratch->GetBitmap();
    if (!whole) return fail(loadError);
    bitmap = *whole;
    return kImportBitmap;
  }
  if (!host.HasDocument() || host.OpenAsNew()) {
    scratch.reset();
    return host.OpenGifDocument(fileName) ? kImportOpenedAsNew : kImportFailed;
  }
  return AskDropImageAction(host, Tr(kDropQuestion), *scratch, bitmap, fileName, error);
}

void TellRefusedImageData(const gif::TGIFImage& image, const QString& fileName) {
  for (int i = 0; i < image.Images().GetCount(); ++i)
    if (const int size = image.Images().GetFrame(i)->RefusedCodeSize(); size >= 0) {
      ShowMessage(Tr(kCodeSizeRefused).arg(FileNameOnly(fileName)).arg(i + 1).arg(size), MessageType::Warning, kOk);
      return;
    }
}

int AskDropImageAction(IImportHost& host, const QString& message, gif::TGIFImage& gifImage, gif::Bitmap& bitmap,
                       const QString& fileName, QString* error) {
  const int answer = ShowPromptWithDefault(message, Tr(kMakeDefault), QStringLiteral("DropImageDefault"),
                                           &RememberDrop, kYesNoCancel, MessageType::Confirmation);
  if (answer == mrYes) {
    int index = host.InsertPosition();
    if (index == -1) return kImportFailed;
    // Frames that join as their fill are told, as an open tells them (Start New opens the file).
    TellRefusedImageData(gifImage, fileName);
    BusyScope busy;
    // Each frame as the dropped animation shows it there: an optimised GIF's frames hold only what
    // changed since the one before. A screen the memory cannot hold is refused before any edit.
    std::optional<gif::TGIFCompositor> screens;
    try {
      screens.emplace(gifImage, Settings().FrameBackColor);
    } catch (const std::exception& e) {
      if (error) *error = QString::fromLocal8Bit(e.what());
      return kImportFailed;
    }
    gif::TGIFCompositor& screen = *screens;
    TDocuments& documents = host.Documents();
    TWriteBatch batch(documents);
    // The dropped animation goes in as one edit: one undo takes all of its frames back, and the
    // user's earlier steps stay in the history.
    const TMDIChild* target = documents.Active();
    const TUndoGroup group(documents, std::numeric_limits<int>::max(), Tr(undo_captions::kDragAndDropImage),
                           target ? std::max(0, target->CurrentFrame) : 0);
    if (!group.Recorded()) return kImportFailed;
    // The question about a screen larger than the animation's is asked once: when its answer cut
    // the first frame, the others are cut alike.
    QSize cut;
    StepProgress progress(gifImage.Images().GetCount(), Tr(frame_texts::kInsertingFrame));
    for (int i = 0; i < gifImage.Images().GetCount(); progress.Step(++i)) {
      if (gifImage.Images().GetFrame(i)->IsEmpty()) continue;
      bitmap = cut.isValid() ? CroppedBitmap(screen.Render(i), cut.width(), cut.height()) : screen.Render(i);
      if (bitmap.Empty()) return kImportFailed;
      const int inserted = host.InsertBitmapFrame(bitmap, index, Tr(undo_captions::kDragAndDropImage));
      if (inserted == -1) return kImportFailed;
      if (!cut.isValid()) {
        const gif::TGIFSubImage& frame = *SharedImage()->Images().GetFrame(inserted);
        if (frame.GetWidth() < bitmap.Width() || frame.GetHeight() < bitmap.Height())
          cut = QSize(frame.GetWidth(), frame.GetHeight());
      }
      ++index;
    }
    host.ActiveDocumentChanged();
    return kImportAddedFrames;
  }
  if (answer == mrNo) {
    host.BringActiveDocumentToFront();
    return host.OpenGifDocument(fileName) ? kImportOpenedAsNew : kImportFailed;
  }
  return kImportFailed;
}

}  // namespace movinta::editor
