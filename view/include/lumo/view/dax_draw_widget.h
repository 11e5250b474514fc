#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <lumo/geometry/point.h>
#include <lumo/view/gl_view_widget.h>
#include <lumo/view/scan_frame.h>

namespace lumo {
class RangeSensor;
}

// The OpenGL scan view: the recent scans as red points on a millimetre grid with range
// arcs; zoom with the wheel, pan by dragging, pointer read-out through position().
class DaxDrawWidget : public GLViewWidget {
  Q_OBJECT

 public:
  explicit DaxDrawWidget(QWidget* parent = nullptr);
  ~DaxDrawWidget() override;

  // Fetches one scan from the sensor and keeps it as the newest frame. Does not repaint.
  void captureScan(lumo::RangeSensor* sensor);
  // The same for a scan at hand. Does not repaint.
  void addScan(const std::vector<long>& data, const lumo::RangeSensor* sensor, int timestamp);
  // Ready-made points as the newest frame; points is left empty. Does not repaint.
  void addPoints(std::vector<lumo::Point>& points, int timestamp);
  // Forgets every frame and repaints.
  void clear();
  // Repaints at once (synchronously); -1 names the newest scan.
  void redraw(int timestamp = -1);
  // The kept frames, oldest first.
  const std::deque<ScanFrame>& history() const;

  double zoomRatio() const;
  // Millimetres per pixel; zero, negative and non-finite values are refused.
  void setZoomRatio(double mm_per_pixel);
  void zoomBySteps(int steps);
  void resetView();
  // A DrawMode (lumo/view/view_state.h).
  void setDrawMode(int mode);
  void setHistoryMsec(int msec);
  // Older frames drawn lighter and without rays (ViewState::fade_msec); 0, as a new view
  // starts, draws every frame alike. Does not repaint.
  void setFadeMsec(int msec);
  void setViewOffset(const lumo::Point& offset);
  lumo::Point viewOffset() const;

 signals:
  void position(bool active, long x_mm, long y_mm);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

 public:
  struct pImpl;

 private:
  std::unique_ptr<pImpl> pimpl_;
};
