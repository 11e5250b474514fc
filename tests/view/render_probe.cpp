// view_render_probe CASE OUT.png: draws a named view of the room with the offscreen
// renderer and saves it, refusing to run where a display is set, so that a test can show
// the renderer needs none. No QGuiApplication either: a tool has none.

#include <cstdio>
#include <cstdlib>

#include <lumo/view/offscreen_render.h>
#include <lumo/view/scan_history.h>
#include "render_cases.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: view_render_probe CASE OUT.png\n");
    return 2;
  }
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (std::getenv(variable) != nullptr) {
      std::fprintf(stderr, "view_render_probe: %s is set; run me without a display\n", variable);
      return 3;
    }
  }
  const RenderCase* c = findRenderCase(argv[1]);
  if (c == nullptr) {
    std::fprintf(stderr, "view_render_probe: no case named %s\n", argv[1]);
    return 2;
  }
  ScanHistory history;
  history.setHistoryMsec(c->history_msec);
  RoomScans().feed(history, c->scans);
  OffscreenRenderer renderer;
  const QImage image = renderer.render(viewStateOf(*c), history.frames());
  if (image.isNull()) {
    std::fprintf(stderr, "view_render_probe: %s\n", renderer.what());
    return 1;
  }
  if (!image.save(argv[2], "PNG")) {
    std::fprintf(stderr, "view_render_probe: %s could not be written\n", argv[2]);
    return 1;
  }
  return 0;
}
