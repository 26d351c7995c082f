/*
 * Converts between the library's Bitmap and Qt's QImage in both directions, row by row. Indexed
 * formats keep their indices and carry the palette as a Qt colour table. 4-bit bitmaps go out as
 * 8-bit, and mono images of either bit order come in as 1-bit. Every other QImage format comes in
 * as 32-bit when it has alpha, else as 24-bit. The 32-bit path copies rows straight on
 * little-endian hosts and rebuilds each pixel on big-endian ones.
 */
#include "gif/qt/qimage_adapter.h"

#include <algorithm>
#include <cstring>

namespace gif::qt {

namespace {

// The table has room for every index the pixels use, even past the palette's end, and such indices
// show black. For example, a 4-entry palette with largestIndex 6 gives 7 entries, the last 3 of
// them black.
QList<QRgb> ColorTable(const Palette& palette, int largestIndex) {
  QList<QRgb> table(std::max<qsizetype>(qsizetype(palette.size()), largestIndex + 1), qRgb(0, 0, 0));
  for (std::size_t i = 0; i < palette.size(); ++i) table[qsizetype(i)] = qRgb(palette[i].red, palette[i].green, palette[i].blue);
  return table;
}

void CopyRows(const Bitmap& from, QImage& to) {
  // Copies no more than either side's row holds, so differing row padding never overruns a row.
  const std::size_t bytes = std::min<std::size_t>(from.RowBytes(), std::size_t(to.bytesPerLine()));
  for (int y = 0; y < from.Height(); ++y) std::memcpy(to.scanLine(y), from.Scanline(y), bytes);
}

// Only the pixels' own bytes: Qt leaves row padding and the unused bits of a
// last mono byte undefined, and our rows keep them zero.
void CopyRows(const QImage& from, Bitmap& to) {
  const int bits = to.BitsPerPixel();
  const std::size_t bytes = (std::size_t(to.Width()) * std::size_t(bits) + 7) / 8;
  // Counts the bits of the last byte that lie past the image width. For width 10 at 1 bit there
  // are 2 bytes and 6 spare bits, and the mask 0xC0 keeps the two leading pixel bits.
  const int spare = int(bytes * 8 - std::size_t(to.Width()) * std::size_t(bits));
  for (int y = 0; y < to.Height(); ++y) {
    std::uint8_t* row = to.Scanline(y);
    std::memcpy(row, from.constScanLine(y), bytes);
    if (spare) row[bytes - 1] = std::uint8_t(row[bytes - 1] & (0xFF << spare));
  }
}

}  // namespace

QImage ToQImage(const Bitmap& bitmap) {
  if (bitmap.Empty()) return QImage();
  const int w = bitmap.Width(), h = bitmap.Height();
  switch (bitmap.Format()) {
    case PixelFormat::pf1bit: {
      QImage image(w, h, QImage::Format_Mono);
      CopyRows(bitmap, image);
      // A largest index of 1 makes the table at least two entries long, one for each bit value.
      image.setColorTable(ColorTable(bitmap.Colors(), 1));
      return image;
    }
    case PixelFormat::pf4bit:
    case PixelFormat::pf8bit: {
      // An 8-bit bitmap (every frame's picture) is read as it is, not copied first.
      Bitmap converted;
      if (bitmap.Format() != PixelFormat::pf8bit) converted = bitmap.ConvertedTo(PixelFormat::pf8bit);
      const Bitmap& bytes = bitmap.Format() == PixelFormat::pf8bit ? bitmap : converted;
      QImage image(w, h, QImage::Format_Indexed8);
      CopyRows(bytes, image);
      // Scans every pixel for the highest index, so the colour table covers every index in use.
      int largest = 0;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = bytes.Scanline(y);
        largest = std::max<int>(largest, *std::max_element(row, row + w));
      }
      image.setColorTable(ColorTable(bitmap.Colors(), largest));
      return image;
    }
    case PixelFormat::pf24bit: {
      QImage image(w, h, QImage::Format_BGR888);
      CopyRows(bitmap, image);
      return image;
    }
    case PixelFormat::pf32bit: {
      // Little-endian ARGB32 words lie in memory as blue, green, red, alpha.
      QImage image(w, h, QImage::Format_ARGB32);
      if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        CopyRows(bitmap, image);
      } else {
        for (int y = 0; y < h; ++y) {
          const std::uint8_t* src = bitmap.Scanline(y);
          QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
          // Reads the blue, green, red and alpha bytes and packs them into a QRgb word in host
          // order.
          for (int x = 0; x < w; ++x, src += 4) dst[x] = qRgba(src[2], src[1], src[0], src[3]);
        }
      }
      return image;
    }
  }
  return QImage();
}

Bitmap FromQImage(const QImage& image) {
  if (image.isNull()) return Bitmap();
  const int w = image.width(), h = image.height();
  const auto palette = [](const QImage& from) {
    Palette p;
    // Each colour table entry loses its alpha, since a Palette entry holds only red, green and
    // blue.
    for (QRgb c : from.colorTable()) p.push_back(Rgb{std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))});
    return p;
  };
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
      // LSB-first mono is converted first, so both cases copy rows in the one bit order
      // Format_Mono uses.
      const QImage mono = image.convertToFormat(QImage::Format_Mono);
      Bitmap b(w, h, PixelFormat::pf1bit);
      CopyRows(mono, b);
      b.SetColors(palette(mono));
      return b;
    }
    case QImage::Format_Indexed8: {
      Bitmap b(w, h, PixelFormat::pf8bit);
      CopyRows(image, b);
      b.SetColors(palette(image));
      return b;
    }
    default: break;
  }
  // Any other format is converted: to ARGB32 and a 32-bit bitmap when it has alpha, otherwise to
  // BGR888 and a 24-bit bitmap, whose rows are copied as they are.
  if (image.hasAlphaChannel()) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Bitmap b(w, h, PixelFormat::pf32bit);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
      CopyRows(argb, b);
    } else {
      for (int y = 0; y < h; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* dst = b.Scanline(y);
        for (int x = 0; x < w; ++x, dst += 4)
          dst[0] = std::uint8_t(qBlue(src[x])), dst[1] = std::uint8_t(qGreen(src[x])),
          dst[2] = std::uint8_t(qRed(src[x])), dst[3] = std::uint8_t(qAlpha(src[x]));
      }
    }
    return b;
  }
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  Bitmap b(w, h, PixelFormat::pf24bit);
  CopyRows(bgr, b);
  return b;
}

}  // namespace gif::qt
