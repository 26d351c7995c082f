// A screen recording as the AVI import brings it in, then halved by the resize: the kind of clip
// whose dithered pixels the merge of repeats made larger. A desktop gradient, a window whose
// text is typed on line by line, a pointer that moves, a pause (one picture twice) and the faint
// noise of a video codec; each picture dithered to the Netscape cube with Floyd-Steinberg as
// the import does, the colour tables merged as it does at its end, and every frame then halved
// by taking every other pixel, as the resize does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gif/color/bitmap.h"
#include "gif/color/dither.h"
#include "gif/color/reduce.h"
#include "gif/gifimage.h"
#include "gif/optimize/optimize.h"

namespace giftest {

inline gif::Bitmap ScreenPicture(int width, int height, int typed, int pointer, std::uint32_t noiseSeed) {
  gif::Bitmap picture(width, height, gif::PixelFormat::pf24bit);
  std::mt19937 noise(noiseSeed);
  const int wx0 = width / 8, wx1 = width - width / 8, wy0 = height / 6, wy1 = height - height / 6;
  const int px = width / 4 + pointer * 7, py = height / 3 + pointer * 3;
  auto glyphInk = [](int ch, int gx, int gy) {
    // 5 x 7 cells, a stroke pattern of its own per character, grey at the stroke's edge.
    const std::uint32_t bits = (static_cast<std::uint32_t>(ch) * 2654435761u) >> 3;
    if (gx < 0 || gy < 0 || gx >= 5 || gy >= 7) return 0;
    const bool on = (bits >> ((gx + gy * 5) % 29)) & 1u;
    return on ? 2 : ((bits >> ((gx + gy * 3) % 31)) & 1u ? 1 : 0);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = 40 + 80 * y / height + 10 * x / width, g = 90 + 80 * y / height, b = 160 + 70 * y / height;
      if (x >= wx0 && x < wx1 && y >= wy0 && y < wy1) {
        if (y < wy0 + 10) {
          r = 10 + 100 * (x - wx0) / (wx1 - wx0);
          g = 36 + 110 * (x - wx0) / (wx1 - wx0);
          b = 106 + 130 * (x - wx0) / (wx1 - wx0);
        } else {
          r = g = b = 246;
          const int line = (y - wy0 - 14) / 10, gy = (y - wy0 - 14) % 10;
          const int column = (x - wx0 - 6) / 6, gx = (x - wx0 - 6) % 6;
          const int perLine = (wx1 - wx0 - 12) / 6;
          const int ch = line * perLine + column;
          if (line >= 0 && column >= 0 && column < perLine && ch < typed) {
            const int ink = glyphInk(ch, gx, gy);
            if (ink) r = g = b = ink == 2 ? 34 : 150;
          }
        }
      }
      if (x >= px && x < px + 8 && y >= py && y < py + 12 && x - px <= y - py) r = g = b = (x - px == y - py) ? 255 : 0;
      auto shake = [&](int v) { return std::clamp(v + static_cast<int>(noise() % 7) - 3, 0, 255); };
      picture.SetPixelColor(x, y, static_cast<std::uint32_t>(shake(r) | shake(g) << 8 | shake(b) << 16));
    }
  }
  return picture;
}

// frames pictures of width x height, halved; each shown for 10 hundredths of a second.
inline void BuildScreenClip(gif::TGIFImage& image, int frames = 12, int width = 320, int height = 180) {
  image.ColorReduction = gif::rmNetscape;
  image.DitherMode = gif::dmFloydSteinberg;
  for (int k = 0; k < frames; ++k) {
    const int shot = k > 4 ? k - 1 : k;  // pictures 4 and 5 are one: the recording paused
    const gif::Bitmap picture = ScreenPicture(width, height, 9 * shot, shot, 100u + static_cast<std::uint32_t>(shot));
    gif::TGIFSubImage& frame = *image.Images().GetFrame(image.Add(picture));
    auto* control = new gif::TGIFGraphicControlExtension(&frame);
    frame.Extensions().Add(control);
    control->SetDelay(10);
  }
  gif::OptimizeColorMaps(image);
  image.Header().SetWidth(static_cast<std::uint16_t>(width / 2));
  image.Header().SetHeight(static_cast<std::uint16_t>(height / 2));
  for (int k = 0; k < image.Images().GetCount(); ++k) {
    gif::TGIFSubImage& frame = *image.Images().GetFrame(k);
    const std::vector<std::uint8_t> full(frame.Data(), frame.Data() + frame.DataSize());
    frame.SetBounds(0, 0, width / 2, height / 2);
    std::uint8_t* half = frame.Data();
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width / 2; ++x)
        half[static_cast<std::size_t>(y) * (width / 2) + x] = full[static_cast<std::size_t>(2 * y) * width + 2 * x];
  }
}

}  // namespace giftest
