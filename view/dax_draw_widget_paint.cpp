// The widget's OpenGL hooks: the shared scan painter, with the size kept for the pointer
// read-out and the next paint.

#include <lumo/view/scan_painter.h>
#include "dax_draw_widget_p.h"

void DaxDrawWidget::initializeGL() { initializeScanGL(pimpl_->view_); }

void DaxDrawWidget::resizeGL(int w, int h) {
  const QSize size = framebufferSize(w, h);
  resizeScanGL(size.width(), size.height());
  pimpl_->view_.width = size.width();
  pimpl_->view_.height = size.height();
}

void DaxDrawWidget::paintGL() { paintScanGL(pimpl_->view_, pimpl_->history_.frames()); }
