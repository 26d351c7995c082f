// The 24-bit pictures the benchmarks put into an animation, each reduced to a frame's colours its
// own way: noise keeps about as many pixels on each colour, a smooth picture and a photo-like one
// pile them on a few, as real pictures do.
#pragma once

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>

namespace bench {

inline QImage NoisePicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  auto* random = QRandomGenerator::global();
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = 0xff000000u | (random->generate() & 0xffffffu);
  }
  return image;
}

// Light running over the picture in three directions, no two neighbours far apart.
inline QImage SmoothPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = qRgb(255 * x / width, 255 * y / height, 255 * (x + y) / (width + height));
  }
  return image;
}

// Smooth light over the picture with some grain, as a camera gives (a null image when too big).
inline QImage PhotoPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  auto* random = QRandomGenerator::global();
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    const int g = 255 * y / height;
    for (int x = 0; x < width; ++x) {
      const quint32 grain = random->generate();
      const int r = std::clamp(255 * x / width + int(grain & 15) - 8, 0, 255);
      const int b = std::clamp((x + y) % 256 + int((grain >> 4) & 15) - 8, 0, 255);
      line[x] = qRgb(r, std::clamp(g + int((grain >> 8) & 15) - 8, 0, 255), b);
    }
  }
  return image;
}

}  // namespace bench
