#pragma once

// Reading the scan view's pictures: colours of the picture's elements and the pixel a plane
// point falls in, for the widget's framebuffer and the offscreen renderer's images alike.

#include <QImage>
#include <QPoint>
#include <QSize>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <lumo/geometry/point.h>

inline bool isWhite(QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; }
inline bool isRed(QRgb c) { return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0; }
inline bool isBlue(QRgb c) { return qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 255; }
inline bool isGrey(QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

inline int countPixels(const QImage& image, const std::function<bool(QRgb)>& test) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += test(image.pixel(x, y)) ? 1 : 0;
  }
  return count;
}

// The 8-bit grey of white with grid layers (grey, alpha) blended over it in order.
inline int blendedGrey(const std::vector<std::pair<double, double>>& layers) {
  double value = 1.0;
  for (const auto& layer : layers)
    value = layer.first * layer.second + value * (1.0 - layer.second);
  return static_cast<int>(std::lround(value * 255.0));
}

// The image pixel a plane point falls in, in a view of size pixels at zoom mm per pixel
// looking with offset.
inline QPoint pixelIn(QSize size, double zoom, const lumo::Point& offset, double x_mm,
                      double y_mm) {
  const double x = size.width() / 2.0 + (x_mm + offset.x) / zoom;
  const double y = size.height() / 2.0 + (y_mm + offset.y) / zoom;
  return QPoint(static_cast<int>(std::floor(x)),
                size.height() - 1 - static_cast<int>(std::floor(y)));
}
