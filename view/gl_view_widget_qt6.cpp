// The scan view's OpenGL base on Qt 6: QOpenGLWidget, which draws into a framebuffer object
// that the toolkit then composes onto the window with the rest of it.
//
// QWidget::repaint() is no synchronous paint here: in a window that composes OpenGL
// widgets the toolkit turns a repaint within a frame's time of the last composition into a
// queued update, to spare a composition per call. paintNow therefore has the widget draw
// at once through its own paint event and queues only the composition; the paint event
// that composes then puts the picture just drawn on the window instead of drawing again.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QSurfaceFormat>
#include <algorithm>
#include <utility>

#include <lumo/view/gl_view_widget.h>
#include <lumo/view/scan_painter.h>

struct GLViewWidget::pImpl {
  bool drawing_now = false;    // inside paintNow's own paint event
  bool picture_fresh = false;  // drawn by paintNow and not yet composed
};

namespace {

// What QGLWidget's default format gave the painter: fixed-function OpenGL, which a core
// profile lacks, and a depth buffer (the painter clears it, though it never tests depth).
QSurfaceFormat compatibilityFormat() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(std::max(format.depthBufferSize(), 24));
  return format;
}

// As QGLWidget::updateGL: nothing to draw on before the window is on the screen. A child
// widget has no window of its own here, so it is mapped when its window is.
bool onScreen(const QWidget& widget) {
  return widget.updatesEnabled() && widget.isVisible() &&
         widget.window()->testAttribute(Qt::WA_Mapped);
}

}  // namespace

GLViewWidget::GLViewWidget(QWidget* parent)
    : QOpenGLWidget(parent, Qt::WindowFlags()), pimpl_(std::make_unique<pImpl>()) {
  setFormat(compatibilityFormat());
}

GLViewWidget::~GLViewWidget() = default;

void GLViewWidget::paintNow() {
  if (!onScreen(*this)) return;
  if (!isValid()) {
    update();  // no context yet: the toolkit's first paint sets it up and draws
    return;
  }
  pImpl& p = *pimpl_;
  QPaintEvent event(rect());
  p.drawing_now = true;
  QCoreApplication::sendEvent(this, &event);
  p.drawing_now = false;
  p.picture_fresh = true;
  update();
}

void GLViewWidget::paintEvent(QPaintEvent* event) {
  pImpl& p = *pimpl_;
  if (p.picture_fresh && !p.drawing_now) {
    p.picture_fresh = false;  // the composition of what paintNow drew
    return;
  }
  QOpenGLWidget::paintEvent(event);
}

// A new size brings a new framebuffer object, which the next paint has to draw.
void GLViewWidget::resizeEvent(QResizeEvent* event) {
  pimpl_->picture_fresh = false;
  QOpenGLWidget::resizeEvent(event);
}

void GLViewWidget::hideEvent(QHideEvent* event) {
  pimpl_->picture_fresh = false;
  QOpenGLWidget::hideEvent(event);
}

QImage GLViewWidget::grabPainted() {
  paintNow();
  if (!onScreen(*this) || !isValid()) return QImage();
  // grabFramebuffer() would draw once more, and take the buffer's alpha, which blending
  // leaves below 1, for a premultiplied picture; the window shows the colours alone.
  makeCurrent();
  const QSize size = framebufferSize(width(), height());
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return QImage();
  QOpenGLFunctions* gl = context()->functions();
  gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl->glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                   image.bits());
  image = shownPicture(std::move(image));
  image.setDevicePixelRatio(devicePixelRatioF());
  return image;
}

GLuint GLViewWidget::framebufferObject() const { return defaultFramebufferObject(); }

// The framebuffer object has the widget's size in device pixels, and QOpenGLWidget sets its
// viewport to that before every paintGL; resizeGL is given the widget's own size.
QSize GLViewWidget::framebufferSize(int w, int h) const {
  const qreal ratio = devicePixelRatioF();
  return QSize(static_cast<int>(w * ratio), static_cast<int>(h * ratio));
}

QPoint GLViewWidget::framebufferPosition(const QMouseEvent* event) const {
  const qreal ratio = devicePixelRatioF();
  // Rounded as QMouseEvent::x() and y() round on Qt 5.
  const QPoint at = event->position().toPoint();
  return QPoint(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
}
