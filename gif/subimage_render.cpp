// A frame as a picture: its palette, the bitmap and mask rendered from its pixels, and drawing it
// onto a canvas.
#include <algorithm>
#include <cstring>

#include "gif/color/lookup.h"
#include "gif/color/palettes.h"
#include "gif/colormap.h"
#include "gif/extensions.h"
#include "gif/image.h"
#include "gif/subimage.h"
#include "gif/texts.h"

namespace gif {

// The palette comes from the first source available, in this order: the cached bitmap's colours,
// the stored palette, the web-safe palette when dithering, the colour map's export, the image's
// palette, and finally an empty palette. The web-safe and colour-map results are kept as the
// stored palette.
TGIFPalette TGIFSubImage::GetPalette() {
  if (hasBitmap_ && !bitmap_.Colors().empty()) return bitmap_.Colors();
  if (hasPalette_) return palette_;
  if (Image() && Image()->ShouldDither()) {
    palette_ = CreateWebSafePalette();
    hasPalette_ = true;
    return palette_;
  }
  if (colorMap_.GetCount() > 0) {
    palette_ = colorMap_.ExportPalette();
    hasPalette_ = true;
    return palette_;
  }
  return Image() ? Image()->GetPalette() : TGIFPalette{};
}

void TGIFSubImage::SetPalette(const TGIFPalette& palette) {
  palette_ = palette;
  // An empty palette clears the stored one, so GetPalette falls back again.
  hasPalette_ = !palette.empty();
  // A cached bitmap drawn with other colours is dropped, and the image is marked modified.
  if (hasBitmap_ && bitmap_.Colors() != palette) {
    FreeBitmap();
    if (Image()) {
      Image()->PaletteModified = true;
      Image()->Changed();
    }
  }
}

void TGIFSubImage::FreeBitmap() {
  bitmap_ = Bitmap();
  hasBitmap_ = false;
  FreeMask();
}

// Setting needMask_ makes the next render build a mask again.
void TGIFSubImage::FreeMask() {
  mask_ = Bitmap();
  needMask_ = true;
}

void TGIFSubImage::SetHasBitmap(bool value) {
  if (value == hasBitmap_) return;
  if (value)
    GetBitmap();
  else
    FreeBitmap();
}

// Renders again when a transparent, non-empty frame still needs its mask. The result is false when
// no pixel was transparent, because RenderBitmap then stores no mask.
bool TGIFSubImage::HasMask() {
  if (needMask_ && transparent_ && !IsEmpty()) {
    if (hasBitmap_) {
      // The bitmap is cached but its mask was dropped: render again.
      FreeBitmap();
    }
    GetBitmap();
  }
  return !mask_.Empty();
}

// Renders at most once until the bitmap is freed. A failed render leaves no bitmap, sends the
// ending progress with 0, and passes the exception on.
const Bitmap& TGIFSubImage::GetBitmap() {
  if (!hasBitmap_) {
    TGIFImage* image = Image();
    if (image) image->Progress(this, TProgressStage::psStarting, 0, false, texts::Rendering);
    try {
      RenderBitmap();
    } catch (...) {
      bitmap_ = Bitmap();
      hasBitmap_ = false;
      if (image) image->Progress(this, TProgressStage::psEnding, 0, image->PaletteModified, texts::Rendering);
      throw;
    }
    if (image) {
      image->Progress(this, TProgressStage::psEnding, 100, image->PaletteModified, texts::Rendering);
      if (image->PaletteModified) image->Changed();
    }
  }
  return bitmap_;
}

// Always produces an 8-bit bitmap with 256 colours: the web-safe palette when dithering, otherwise
// the active colour map.
void TGIFSubImage::RenderBitmap() {
  Materialize();
  const int w = width_, h = height_;
  Bitmap bitmap(w, h, PixelFormat::pf8bit);
  const bool dither = Image() && Image()->ShouldDither();
  // Indices beyond a short table read black rather than something undefined.
  Palette padded;
  if (dither) {
    padded = CreateWebSafePalette();
  } else {
    const TGIFColorMap& active = GetActiveColorMap();
    padded.clear();
    for (int i = 0; i < active.GetCount(); ++i) {
      const TGIFColor& c = active.Entry(i);
      padded.push_back(Rgb{c.Red, c.Green, c.Blue});
    }
  }
  padded.resize(256);
  bitmap.SetColors(padded);
  // An empty frame gets a bitmap with colours only. It has no mask and needMask_ is left as it
  // was.
  if (IsEmpty()) {
    bitmap_ = std::move(bitmap);
    hasBitmap_ = true;
    return;
  }

  const bool buildMask = needMask_ && transparent_ && gce_ && mask_.Empty();
  // Cleared even when no pixel turns out transparent, so HasMask does not render again for
  // nothing.
  needMask_ = false;
  const std::uint8_t tindex = gce_ ? gce_->GetTransparentColorIndex() : 0;
  Bitmap mask;
  bool anyTransparent = false;
  // One bit per pixel, most significant bit first. A set bit means transparent.
  if (buildMask) mask = Bitmap(w, h, PixelFormat::pf1bit);

  TGIFColorMap& active = GetActiveColorMap();
  TNetscapeColorLookup cube;
  std::vector<int> errors;  // Floyd-Steinberg error rows: current and next, 3 channels each
  // Each row has w + 2 cells of three channels. The cell on each side takes the error spilled past
  // the edges, so pixel x uses offset 3 * (x + 1).
  if (dither) errors.assign(static_cast<std::size_t>(w + 2) * 6, 0);
  std::uint8_t fillIndex = 0;
  if (dither && buildMask) {
    // Transparent pixels are filled with the cube index nearest the transparent entry's colour. An
    // index past the table uses a default TGIFColor.
    const TGIFColor tc = tindex < active.GetCount() ? active.Entry(tindex) : TGIFColor{};
    std::uint8_t r, g, b;
    fillIndex = cube.Lookup(tc.Red, tc.Green, tc.Blue, r, g, b);
  }

  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = pixels_.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* dst = bitmap.Scanline(y);
    if (buildMask) {
      std::uint8_t* m = mask.Scanline(y);
      for (int x = 0; x < w; ++x) {
        if (src[x] == tindex) {
          // For x = 9 this sets bit 0x40 of byte 1.
          m[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
          anyTransparent = true;
        }
      }
    }
    if (!dither) {
      std::memcpy(dst, src, static_cast<std::size_t>(w));
    } else {
      // The two error rows swap roles on each row, chosen by parity.
      int* cur = errors.data() + ((y & 1) ? 3 * (w + 2) : 0);
      int* next = errors.data() + ((y & 1) ? 0 : 3 * (w + 2));
      std::fill(next, next + 3 * (w + 2), 0);
      // Even rows run left to right and odd rows right to left. The error is spread in the
      // direction of travel.
      const bool forward = (y & 1) == 0;
      if (buildMask) std::fill(dst, dst + w, fillIndex);
      for (int i = 0; i < w; ++i) {
        const int x = forward ? i : w - 1 - i;
        // Masked pixels keep fillIndex and spread no error.
        if (buildMask && src[x] == tindex) continue;
        const TGIFColor c = src[x] < active.GetCount() ? active.Entry(src[x]) : TGIFColor{};
        const int e = 3 * (x + 1);
        // The stored error is 16 times the real one, and the weights 7, 3, 5 and 1 add up to 16.
        // An error of 4 adds 28 to the next pixel, which reads as +1 here.
        const int want[3] = {std::clamp(c.Red + cur[e] / 16, 0, 255), std::clamp(c.Green + cur[e + 1] / 16, 0, 255),
                             std::clamp(c.Blue + cur[e + 2] / 16, 0, 255)};
        std::uint8_t got[3];
        dst[x] = cube.Lookup(static_cast<std::uint8_t>(want[0]), static_cast<std::uint8_t>(want[1]),
                             static_cast<std::uint8_t>(want[2]), got[0], got[1], got[2]);
        const int ahead = forward ? 3 : -3;
        for (int k = 0; k < 3; ++k) {
          const int err = want[k] - got[k];
          cur[e + ahead + k] += err * 7;
          next[e - ahead + k] += err * 3;
          next[e + k] += err * 5;
          next[e + ahead + k] += err;
        }
      }
    }
    if (Image() && y % 32 == 0 && y > 0)
      Image()->Progress(this, TProgressStage::psRunning, y * 100 / h, false, texts::Rendering);
  }
  bitmap_ = std::move(bitmap);
  hasBitmap_ = true;
  // The mask is kept only when at least one pixel is transparent.
  if (buildMask && anyTransparent) mask_ = std::move(mask);
}

// Scales the frame's bitmap into target by nearest neighbour, clipped to the canvas. Pixels are
// written in blue, green, red order, with alpha 255 on 32-bit canvases. Masked pixels leave the
// canvas as it was.
void TGIFSubImage::DrawOne(Bitmap& canvas, const TRect& target, bool masked) {
  if (target.IsEmpty() || IsEmpty()) return;
  const bool has32 = canvas.Format() == PixelFormat::pf32bit;
  if (!has32 && canvas.Format() != PixelFormat::pf24bit) GIFError(texts::UnsupportedPixelFormat);
  const Bitmap& bm = GetBitmap();
  const Palette& pal = bm.Colors();
  const int tw = target.Width(), th = target.Height();
  const int x0 = std::max(0, target.Left), x1 = std::min(canvas.Width(), target.Right);
  const int y0 = std::max(0, target.Top), y1 = std::min(canvas.Height(), target.Bottom);
  if (x0 >= x1 || y0 >= y1) return;
  // Source columns are computed once per call. With width_ 10 and a target 20 wide, column 5 of
  // the target reads source column 2.
  std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x)
    columns[static_cast<std::size_t>(x - x0)] =
        static_cast<int>(static_cast<long long>(x - target.Left) * width_ / tw);
  const int bpp = has32 ? 4 : 3;
  for (int y = y0; y < y1; ++y) {
    // The product is taken in 64 bits so that large sizes cannot overflow int.
    const int sy = static_cast<int>(static_cast<long long>(y - target.Top) * height_ / th);
    const std::uint8_t* src = bm.Scanline(sy);
    const std::uint8_t* m = masked ? mask_.Scanline(sy) : nullptr;
    std::uint8_t* dst = canvas.Scanline(y) + static_cast<std::size_t>(x0) * bpp;
    for (int x = x0; x < x1; ++x, dst += bpp) {
      const int sx = columns[static_cast<std::size_t>(x - x0)];
      if (m && (m[sx >> 3] & (0x80 >> (sx & 7)))) continue;
      const Rgb& c = pal[src[sx]];
      dst[0] = c.blue;
      dst[1] = c.green;
      dst[2] = c.red;
      if (has32) dst[3] = 255;
    }
  }
}

// Without tiling, the frame's offset and size are scaled from screen to rect. With a screen 100
// wide, rect width 200, left_ 10 and width_ 20, the frame spans rect.Left + 20 to rect.Left + 60.
// With tiling, unscaled copies are placed at the frame's offset, repeated every screen width and
// height until they pass the rect.
void TGIFSubImage::Draw(Bitmap& canvas, const TRect& rect, bool transparent, bool tile) {
  if (IsEmpty() || rect.IsEmpty()) return;
  // A mask is used only when the caller asks for transparency, the frame is transparent, and a
  // mask actually exists.
  const bool masked = transparent && transparent_ && HasMask();
  // A screen of 0 x 0 would scale by nothing; the frame then spans the rect.
  const int sw = Image() && Image()->GetWidth() > 0 ? Image()->GetWidth() : left_ + width_;
  const int sh = Image() && Image()->GetHeight() > 0 ? Image()->GetHeight() : top_ + height_;
  if (!tile) {
    const TRect target{rect.Left + MulDiv(left_, rect.Width(), sw), rect.Top + MulDiv(top_, rect.Height(), sh),
                       rect.Left + MulDiv(left_ + width_, rect.Width(), sw),
                       rect.Top + MulDiv(top_ + height_, rect.Height(), sh)};
    DrawOne(canvas, target, masked);
    return;
  }
  for (int i = 0; rect.Left + left_ + i * sw < rect.Right; ++i) {
    for (int j = 0; rect.Top + top_ + j * sh < rect.Bottom; ++j) {
      const int x = rect.Left + left_ + i * sw, y = rect.Top + top_ + j * sh;
      DrawOne(canvas, TRect{x, y, x + width_, y + height_}, masked);
    }
  }
}

}  // namespace gif
