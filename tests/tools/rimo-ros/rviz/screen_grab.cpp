#include "screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ScreenImage grabScreen(const std::string& display_name) {
  ScreenImage screen;
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return screen;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image != nullptr) {
    screen.width = attributes.width;
    screen.height = attributes.height;
    for (int y = 0; y < screen.height; ++y) {
      for (int x = 0; x < screen.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        screen.pixels.push_back({static_cast<int>((p >> 16) & 0xff),
                                 static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)});
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return screen;
}
