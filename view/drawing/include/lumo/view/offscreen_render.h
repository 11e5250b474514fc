#pragma once

// The scan view's picture drawn without a window or a display (over ssh, in CI): the same
// drawing code as the widget, into an offscreen OpenGL context of Mesa's EGL on its
// surfaceless platform. Needs no QGuiApplication and no X server; QImage::save writes PNG.
//
// How a tool uses it:
//
//   ScanHistory history;                   // frames built as the player builds them
//   history.setHistoryMsec(history_ms);    // 0: the newest scan alone
//   while (/* the log's scans up to the one to show */)
//     history.captureScan(&dax_ctrl);      // or addScan(readings, &sensor, timestamp)
//   ViewState state;                       // the player's start: 20 mm per pixel, rays on
//   state.width = 800;
//   state.height = 600;
//   state.zoom_ratio = zoom_mm_per_pixel;
//   state.draw_mode = rays ? kRaysAndPoints : kPointsOnly;
//   OffscreenRenderer renderer;            // one for the whole run: one GL context
//   const QImage image = renderer.render(state, history.frames());
//   if (image.isNull()) fail(renderer.what());
//   image.save("scan.png");

#include <QImage>
#include <deque>
#include <memory>

#include <lumo/view/scan_frame.h>
#include <lumo/view/view_state.h>

class OffscreenRenderer {
 public:
  // Cheap: the context is made by the first render.
  OffscreenRenderer();
  ~OffscreenRenderer();

  // The view's picture of state and frames, state.width x state.height pixels, in
  // QImage::Format_RGB32. A null image when it cannot be drawn (no offscreen OpenGL, a size
  // beyond what it can draw, a zoom ratio that is not finite and positive): what() says why.
  // Use from one thread at a time, with no other OpenGL context current on that thread
  // (release a widget's first, with its doneCurrent); none is current afterwards.
  QImage render(const ViewState& state, const std::deque<ScanFrame>& frames);

  // The reason for the last failure; "no error." after a success.
  const char* what() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};
