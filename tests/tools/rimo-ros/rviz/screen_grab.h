#pragma once

// What an X server's screen shows, read with Xlib in a file of its own: Xlib's macros (None,
// Status, Bool) clash with the test framework's names.

#include <string>
#include <vector>

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
};

// The whole screen of the display (":3"); empty when it cannot be read.
ScreenImage grabScreen(const std::string& display_name);
