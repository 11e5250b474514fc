// Paint time per frame of the scan view: one scan of 726 points with and without rays, a
// history of 50 such scans (also faded, as rimo-live shows a persistence), and next to them a bare
// paint of the same number of points (clear, one GL_POINTS batch, nothing else) as the floor the
// renderer cannot beat; then the same pictures drawn by the offscreen renderer, read back into an
// image, and one of them also encoded as PNG, as a tool writes it.
//
//   xvfb-run -a build/<dir>/bench/view/rimo-bench-view
//   build/<dir>/bench/view/rimo-bench-view --benchmark_filter=Offscreen   # no display needed
//
// Every widget iteration is one synchronous repaint followed by glFinish, so the software
// rasteriser's work is inside the measured time; times and rates are wall-clock, since
// the rasteriser runs on threads of its own. On Qt 5 the repaint swaps the buffers too; on
// Qt 6 it draws into the widget's framebuffer object, and the composition onto the window
// (which rimo-bench-player's rates include) waits for the event loop.

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QBuffer>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/range_sensor.h>
#include <lumo/view/dax_draw_widget.h>
#include <lumo/view/gl_view_widget.h>
#include <lumo/view/offscreen_render.h>
#include <lumo/view/scan_history.h>
#include "encoder/rimo_encoder.h"
#include "scene/scene.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kHistoryFrames = 50;
constexpr int kScanMsec = 100;

// The player's sensor (1024 steps per turn, facing step 384) with all 726 steps
// measurable.
lumo::SensorParameter benchParameter() {
  lumo::SensorParameter p = rimo_encoder::defaultParameter();
  p.model = "bench";
  p.areaMin = 0;
  return p;
}

// The geometry queries of that sensor; the view asks nothing else when given a scan.
class BenchSensor : public lumo::RangeSensor {
 public:
  explicit BenchSensor(const lumo::SensorParameter& p) : p_(p) {}
  const char* what() const override { return "no error."; }
  bool connect(const char*, long) override { return false; }
  void setConnection(lumo::Connection*) override {}
  lumo::Connection* connection() override { return nullptr; }
  void disconnect() override {}
  bool isConnected() const override { return false; }
  long minDistance() const override { return p_.distanceMin; }
  long maxDistance() const override { return p_.distanceMax; }
  int maxScanLines() const override { return p_.areaMax + 1; }
  int scanMsec() const override { return kScanMsec; }
  int capture(std::vector<long>&, long*) override { return 0; }
  int captureWithIntensity(std::vector<lumo::RangeIntensity>&, long*) override { return -1; }
  bool setTimestamp(int) override { return false; }
  bool setLaserOutput(bool) override { return false; }
  double index2rad(int index) const override {
    return (index - p_.areaFront) * lumo::kTwoPi / p_.areaResolution;
  }
  int rad2index(double) const override { return 0; }

 private:
  lumo::SensorParameter p_;
};

struct Scans {
  Scans() : sensor(benchParameter()), scene(benchParameter()) {}
  BenchSensor sensor;
  rimo_scene::Scene scene;
};

Scans& scans() {
  static Scans s;
  return s;
}

// The widget benchmarks need the QApplication, which main makes only where there is a
// display.
bool showAndWait(QWidget& widget) {
  if (QApplication::instance() == nullptr) return false;
  widget.resize(kWidth, kHeight);
  widget.show();
  return QTest::qWaitForWindowExposed(&widget);
}

// A view holding `frames` consecutive scans of the room.
std::unique_ptr<DaxDrawWidget> viewWith(int frames, int draw_mode, int fade_msec) {
  auto view = std::make_unique<DaxDrawWidget>();
  view->setHistoryMsec(frames * kScanMsec);
  view->setDrawMode(draw_mode);
  view->setFadeMsec(fade_msec);
  for (int i = 0; i < frames; ++i) {
    view->addScan(scans().scene.scan(i), &scans().sensor, i * kScanMsec);
  }
  return view;
}

std::size_t pointCount(const DaxDrawWidget& view) {
  std::size_t count = 0;
  for (const ScanFrame& frame : view.history()) count += frame.points.size();
  return count;
}

void paintView(benchmark::State& state, int frames, int draw_mode, int fade_msec = 0) {
  if (QApplication::instance() == nullptr) {
    state.SkipWithError("needs a display");
    return;
  }
  std::unique_ptr<DaxDrawWidget> view = viewWith(frames, draw_mode, fade_msec);
  if (!showAndWait(*view)) {
    state.SkipWithError("the view was never exposed");
    return;
  }
  for (auto _ : state) {
    view->redraw(-1);
    view->makeCurrent();
    glFinish();
  }
  state.counters["points"] = static_cast<double>(pointCount(*view));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Clear and one batch of red points at the view's scale: nothing of grid, arcs or rays.
class BarePoints : public GLViewWidget {
 public:
  explicit BarePoints(std::vector<lumo::Point> points) : points_(std::move(points)) {}

 protected:
  void initializeGL() override { glClearColor(1, 1, 1, 1); }
  void resizeGL(int widget_w, int widget_h) override {
    const QSize size = framebufferSize(widget_w, widget_h);
    const int w = size.width();
    const int h = size.height();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = static_cast<double>(w) / h;
    glOrtho(-aspect, aspect, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    s_ = (1.0 / 20.0) / (h * 0.5);
  }
  void paintGL() override {
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glColor3d(1, 0, 0);
    glBegin(GL_POINTS);
    for (const lumo::Point& p : points_) glVertex2d(p.x * s_, p.y * s_);
    glEnd();
  }

 private:
  std::vector<lumo::Point> points_;
  double s_ = 1.0;
};

void paintBare(benchmark::State& state, int frames) {
  if (QApplication::instance() == nullptr) {
    state.SkipWithError("needs a display");
    return;
  }
  std::vector<lumo::Point> points;
  const lumo::Position facing_up{0, 0, lumo::deg(90)};
  for (int i = 0; i < frames; ++i) {
    lumo::convertToPoints(points, &scans().sensor, scans().scene.scan(i), facing_up);
  }
  const double count = static_cast<double>(points.size());
  BarePoints bare(std::move(points));
  if (!showAndWait(bare)) {
    state.SkipWithError("the bare widget was never exposed");
    return;
  }
  for (auto _ : state) {
    bare.paintNow();
    bare.makeCurrent();
    glFinish();
  }
  state.counters["points"] = count;
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same consecutive scans of the room as the widget's, kept as a tool keeps them.
ScanHistory historyWith(int frames) {
  ScanHistory history;
  history.setHistoryMsec(frames * kScanMsec);
  for (int i = 0; i < frames; ++i) {
    history.addScan(scans().scene.scan(i), &scans().sensor, i * kScanMsec);
  }
  return history;
}

// One iteration: the picture drawn offscreen and read back into a QImage; with to_png, also
// encoded as PNG into memory.
void renderOffscreen(benchmark::State& state, int frames, int draw_mode, bool to_png) {
  const ScanHistory history = historyWith(frames);
  ViewState view;
  view.width = kWidth;
  view.height = kHeight;
  view.draw_mode = draw_mode;
  OffscreenRenderer renderer;
  std::size_t png_bytes = 0;
  for (auto _ : state) {
    const QImage image = renderer.render(view, history.frames());
    if (image.isNull()) {
      state.SkipWithError(renderer.what());
      return;
    }
    if (to_png) {
      QBuffer png;
      png.open(QIODevice::WriteOnly);
      image.save(&png, "PNG");
      png_bytes = static_cast<std::size_t>(png.size());
    }
  }
  std::size_t points = 0;
  for (const ScanFrame& frame : history.frames()) points += frame.points.size();
  state.counters["points"] = static_cast<double>(points);
  if (to_png) state.counters["png bytes"] = static_cast<double>(png_bytes);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ViewOneScanWithRays(benchmark::State& state) { paintView(state, 1, 1); }
void BM_ViewOneScanPointsOnly(benchmark::State& state) { paintView(state, 1, 0); }
void BM_BareOneScan(benchmark::State& state) { paintBare(state, 1); }
void BM_ViewHistoryWithRays(benchmark::State& state) { paintView(state, kHistoryFrames, 1); }
void BM_ViewHistoryPointsOnly(benchmark::State& state) { paintView(state, kHistoryFrames, 0); }
void BM_BareHistory(benchmark::State& state) { paintBare(state, kHistoryFrames); }
// rimo-live's persistence: the older frames faded, rays to the newest only.
void BM_ViewFadedHistoryWithRays(benchmark::State& state) {
  paintView(state, kHistoryFrames, 1, kHistoryFrames * kScanMsec);
}

void BM_OffscreenOneScanWithRays(benchmark::State& state) { renderOffscreen(state, 1, 1, false); }
void BM_OffscreenOneScanPointsOnly(benchmark::State& state) { renderOffscreen(state, 1, 0, false); }
void BM_OffscreenHistoryWithRays(benchmark::State& state) {
  renderOffscreen(state, kHistoryFrames, 1, false);
}
void BM_OffscreenHistoryPointsOnly(benchmark::State& state) {
  renderOffscreen(state, kHistoryFrames, 0, false);
}
void BM_OffscreenOneScanWithRaysToPng(benchmark::State& state) {
  renderOffscreen(state, 1, 1, true);
}

BENCHMARK(BM_ViewOneScanWithRays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewOneScanPointsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareOneScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewHistoryWithRays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewHistoryPointsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewFadedHistoryWithRays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OffscreenOneScanWithRays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OffscreenOneScanPointsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OffscreenHistoryWithRays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OffscreenHistoryPointsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OffscreenOneScanWithRaysToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Without a display only the offscreen benchmarks run; the others say they need one.
  std::unique_ptr<QApplication> application;
  if (std::getenv("DISPLAY") != nullptr) application = std::make_unique<QApplication>(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Scan view paint, %d x %d pixels at 20 mm per pixel; one iteration = one frame.\n",
              kWidth, kHeight);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
