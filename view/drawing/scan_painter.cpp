// The scan view's OpenGL side: fixed-function, immediate mode, 2-D vertices. The whole
// picture is drawn from the view's state on every paint; painting changes nothing.

#include <lumo/view/scan_painter.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <lumo/geometry/angle.h>
#include <lumo/geometry/truncate.h>

using lumo::truncateTo;

namespace {

struct GridLevel {
  int spacing;       // [mm]
  double threshold;  // drawn while the zoom ratio is at most this [mm per pixel]
  double grey;
};

// Each level fades out toward its threshold, before its lines come closer than 2.5, 6.25
// and 31.25 pixels; this also bounds the number of lines per paint.
constexpr GridLevel kGridLevels[] = {{10, 4.0, 0.8}, {100, 16.0, 0.6}, {1000, 32.0, 0.3}};

constexpr double kLineGrey = 0.3;  // axes, boundary lines and range arcs
using lumo::kPi;
constexpr int kArcSpacing = 1000;      // [mm]
constexpr int kArcMaxRadius = 30000;   // [mm]
constexpr double kBoundary = 30000.0;  // [mm]
// The arcs span the 270 degrees in front of a sensor facing up and leave open the sector
// below it, which the boundary lines delimit.
constexpr int kArcFirstDeg = -45;
constexpr int kArcLastDeg = 225;
constexpr int kArcStepDeg = 2;
constexpr int kArcVertices = (kArcLastDeg - kArcFirstDeg) / kArcStepDeg + 1;

struct ArcDirections {
  std::array<double, kArcVertices> cos;
  std::array<double, kArcVertices> sin;
};

// The same for every arc and every paint, so computed once.
const ArcDirections& arcDirections() {
  static const ArcDirections directions = [] {
    ArcDirections d{};
    for (int i = 0; i < kArcVertices; ++i) {
      const double theta = (kArcFirstDeg + i * kArcStepDeg) * kPi / 180.0;
      d.cos[i] = std::cos(theta);
      d.sin[i] = std::sin(theta);
    }
    return d;
  }();
  return directions;
}

// How one paint maps plane millimetres to GL units: the projection spans the widget
// height with -1 .. 1, so s = (1 / zoom) / (height / 2) units per millimetre.
struct Layout {
  double zoom;
  double half_height;  // [pixels]
  double s;
  double cx, cy;  // the plane origin, where the sensor sits
  double aspect;
  int left, right, bottom, top;  // visible extent [mm], truncated toward zero

  double x(double x_mm) const { return x_mm * s + cx; }
  double y(double y_mm) const { return y_mm * s + cy; }
};

Layout layoutOf(const ViewState& v) {
  Layout l;
  // resizeGL never sees a zero height within the widget's minimum size; the guard keeps a
  // forced one from turning every vertex into infinity.
  const int height = std::max(v.height, 1);
  l.zoom = v.zoom_ratio;
  l.half_height = height * 0.5;
  l.s = (1.0 / l.zoom) / l.half_height;
  l.cx = v.view_x * l.s;
  l.cy = v.view_y * l.s;
  l.aspect = static_cast<double>(v.width) / height;
  const int hw = v.width / 2;
  const int hh = height / 2;
  l.left = truncateTo<int>(-hw * l.zoom - v.view_x);
  l.right = truncateTo<int>(hw * l.zoom - v.view_x);
  l.bottom = truncateTo<int>(-hh * l.zoom - v.view_y);
  l.top = truncateTo<int>(hh * l.zoom - v.view_y);
  return l;
}

void drawGridLevel(const Layout& l, const GridLevel& level) {
  if (l.zoom > level.threshold) return;
  glColor4d(level.grey, level.grey, level.grey, 1.0 - l.zoom / level.threshold);
  glBegin(GL_LINES);
  // One line beyond the visible extent on either side, so that the truncated extent never
  // leaves an edge line out.
  for (int k = l.left / level.spacing - 1; k < l.right / level.spacing + 1; ++k) {
    const double x = static_cast<double>(k) * level.spacing / l.zoom / l.half_height + l.cx;
    glVertex2d(x, -1.0);
    glVertex2d(x, 1.0);
  }
  for (int k = l.bottom / level.spacing - 1; k < l.top / level.spacing + 1; ++k) {
    const double y = static_cast<double>(k) * level.spacing / l.zoom / l.half_height + l.cy;
    glVertex2d(-l.aspect, y);
    glVertex2d(l.aspect, y);
  }
  glEnd();
}

void drawAxesAndBoundaries(const Layout& l) {
  glColor3d(kLineGrey, kLineGrey, kLineGrey);
  glBegin(GL_LINES);
  glVertex2d(l.cx, -1.0);
  glVertex2d(l.cx, 1.0);
  glVertex2d(-l.aspect, l.cy);
  glVertex2d(l.aspect, l.cy);
  glVertex2d(l.cx, l.cy);
  glVertex2d(l.x(-kBoundary), l.y(-kBoundary));
  glVertex2d(l.cx, l.cy);
  glVertex2d(l.x(kBoundary), l.y(-kBoundary));
  glEnd();
}

void drawRangeArcs(const Layout& l) {
  const ArcDirections& directions = arcDirections();
  glColor3d(kLineGrey, kLineGrey, kLineGrey);
  for (int r = 0; r <= kArcMaxRadius; r += kArcSpacing) {
    const double radius = r / l.zoom / l.half_height;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < kArcVertices; ++i) {
      glVertex2d(directions.cos[i] * radius + l.cx, directions.sin[i] * radius + l.cy);
    }
    glEnd();
  }
}

using Frames = std::deque<ScanFrame>;

void drawRays(const Layout& l, Frames::const_iterator first, Frames::const_iterator end) {
  glColor3d(0.0, 0.0, 1.0);
  glPointSize(1.0f);
  glBegin(GL_LINES);
  for (auto frame = first; frame != end; ++frame) {
    for (const lumo::Point& point : frame->points) {
      glVertex2d(l.cx, l.cy);
      glVertex2d(l.x(point.x), l.y(point.y));
    }
  }
  glEnd();
}

// How far toward white a faded frame's red goes at the most: light enough to tell from the
// newest frame's red, dark enough to stay plain on the white ground and on the blue rays.
constexpr double kLightestFade = 0.6;

// The share of white in a frame's red: none for the newest, more the older it is.
double fadeOf(const ScanFrame& frame, const ScanFrame& newest, int fade_msec) {
  if (fade_msec <= 0) return 0.0;
  const double age = static_cast<double>(newest.timestamp) - frame.timestamp;
  return kLightestFade * std::min(1.0, std::max(0.0, age / fade_msec));
}

void drawPoints(const Layout& l, const Frames& history, int fade_msec) {
  if (history.empty()) return;
  // One pixel per point at 1 mm per pixel and coarser, larger dots when zoomed in further.
  // Capped at the largest float so that an extreme ratio still converts; GL clamps it to
  // the sizes it supports anyway.
  const double size =
      std::min(std::max(1.0, 1.0 / l.zoom), static_cast<double>(std::numeric_limits<float>::max()));
  glPointSize(static_cast<float>(size));
  glBegin(GL_POINTS);
  // Oldest first, so that newer points lie on top of older ones.
  for (const ScanFrame& frame : history) {
    const double white = fadeOf(frame, history.back(), fade_msec);
    glColor3d(1.0, white, white);
    for (const lumo::Point& point : frame.points) glVertex2d(l.x(point.x), l.y(point.y));
  }
  glEnd();
}

// What QGLWidget::qglClearColor does for an RGBA context, which is every context here.
void setClearColor(const QColor& colour) {
  glClearColor(static_cast<GLclampf>(colour.redF()), static_cast<GLclampf>(colour.greenF()),
               static_cast<GLclampf>(colour.blueF()), static_cast<GLclampf>(colour.alphaF()));
}

}  // namespace

void initializeScanGL(const ViewState& state) {
  setClearColor(state.clear_color);
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void resizeScanGL(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double aspect = static_cast<double>(width) / std::max(height, 1);
  // Depth plays no part in the picture; the near and far planes only keep every vertex in.
  glOrtho(-aspect, aspect, -1.0, 1.0, -2147483648.0, 2147483647.0);
  glMatrixMode(GL_MODELVIEW);
}

void paintScanGL(const ViewState& state, const std::deque<ScanFrame>& frames) {
  setClearColor(state.clear_color);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  const Layout layout = layoutOf(state);
  for (const GridLevel& level : kGridLevels) drawGridLevel(layout, level);
  drawAxesAndBoundaries(layout);
  drawRangeArcs(layout);
  if (state.draw_mode == kRaysAndPoints) {
    // Faded, the rays of the older frames would fill the field and hide its points.
    const auto first =
        state.fade_msec > 0 && !frames.empty() ? std::prev(frames.end()) : frames.begin();
    drawRays(layout, first, frames.end());
  }
  // Last, so that the points lie on top of everything.
  drawPoints(layout, frames, state.fade_msec);
}

QImage shownPicture(QImage read_back) {
  for (int y = 0; y < read_back.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(read_back.scanLine(y));
    for (int x = 0; x < read_back.width(); ++x) line[x] |= 0xff000000u;
  }
  // OpenGL's rows run bottom-up, an image's top-down.
  return std::move(read_back).mirrored(false, true);
}
