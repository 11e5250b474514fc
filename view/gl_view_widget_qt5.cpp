// The scan view's OpenGL base on Qt 5: QGLWidget, whose default format is a double-buffered
// RGBA context with a depth buffer, fixed-function OpenGL included.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>

#include <lumo/view/gl_view_widget.h>

struct GLViewWidget::pImpl {};

namespace {

// A QGLWidget is a native window, and by default the toolkit then gives every sibling (and
// every sibling of its parents) a native window too, to stack them right against it. The
// view never overlaps its siblings, and creating and exposing those windows kept the
// player's first frame waiting on about a dozen round trips to the display. Set before the
// base makes the view native.
QWidget* withoutNativeSiblings(QWidget* parent) {
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  return parent;
}

}  // namespace

GLViewWidget::GLViewWidget(QWidget* parent)
    : QGLWidget(withoutNativeSiblings(parent), nullptr, Qt::WindowFlags()),
      pimpl_(std::make_unique<pImpl>()) {}

GLViewWidget::~GLViewWidget() = default;

void GLViewWidget::paintNow() { updateGL(); }

QImage GLViewWidget::grabPainted() {
  // Read before the swap: what a back buffer holds after it is undefined.
  setAutoBufferSwap(false);
  updateGL();
  const bool shown = updatesEnabled() && testAttribute(Qt::WA_Mapped);
  QImage image = shown ? grabFrameBuffer().convertToFormat(QImage::Format_RGB32) : QImage();
  if (shown) swapBuffers();
  setAutoBufferSwap(true);
  return image;
}

GLuint GLViewWidget::framebufferObject() const {
  return context()->contextHandle()->defaultFramebufferObject();
}

// QGLWidget passes the framebuffer's size to resizeGL already.
QSize GLViewWidget::framebufferSize(int w, int h) const { return QSize(w, h); }

QPoint GLViewWidget::framebufferPosition(const QMouseEvent* event) const {
  const qreal ratio = devicePixelRatioF();
  return QPoint(static_cast<int>(event->x() * ratio), static_cast<int>(event->y() * ratio));
}
