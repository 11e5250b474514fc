#pragma once

// The OpenGL widget the scan view is built on: QGLWidget on Qt 5, QOpenGLWidget on Qt 6,
// where QGLWidget is gone. This is the one place where the view meets the difference. A
// subclass overrides initializeGL, resizeGL and paintGL as on either base and draws with
// fixed-function OpenGL: the context has the compatibility profile on both.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QtGlobal>
#include <memory>

#if QT_VERSION_MAJOR >= 6
#include <QOpenGLWidget>
using GLViewWidgetBase = QOpenGLWidget;
#else
#include <QGLWidget>
using GLViewWidgetBase = QGLWidget;
#endif

class QMouseEvent;

class GLViewWidget : public GLViewWidgetBase {
 public:
  explicit GLViewWidget(QWidget* parent = nullptr);
  ~GLViewWidget() override;

  // Repaints at once: paintGL has drawn into the framebuffer when this returns (on Qt 6 the
  // toolkit puts the picture on the window at its next pass of the event loop). Does
  // nothing while the widget is not shown.
  void paintNow();
  // Paints at once and reads the picture back from the framebuffer it was drawn into, top
  // row first, opaque (Format_RGB32), in the framebuffer's pixels. Leaves the widget's
  // context current, as makeCurrent does. A null image while the widget is not shown.
  QImage grabPainted();
  // The framebuffer object the widget draws into, for binding it again after drawing into
  // another with the widget's context current; 0 for a window's own buffers.
  GLuint framebufferObject() const;

 protected:
  // A size as resizeGL is given it, in the framebuffer's pixels: the two bases differ
  // there on a screen that scales widgets (Qt 5 gives framebuffer pixels, Qt 6 the
  // widget's own).
  QSize framebufferSize(int w, int h) const;
  // The pointer of a mouse event in the framebuffer's pixels: the widget position rounded
  // to whole widget pixels, then scaled as the framebuffer is.
  QPoint framebufferPosition(const QMouseEvent* event) const;

#if QT_VERSION_MAJOR >= 6
  // The toolkit's own paints, told from the ones paintNow draws and composes.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
#endif

 public:
  struct pImpl;

 private:
  std::unique_ptr<pImpl> pimpl_;
};
