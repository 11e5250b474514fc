// The widget's OpenGL hooks: the shared scan painter, with the size kept for the pointer
// read-out and the next paint.

#include "dax_draw_widget_p.h"
#include "view/scan_painter.h"

void DaxDrawWidget::initializeGL() { initializeScanGL(pimpl_->view_); }

void DaxDrawWidget::resizeGL(int w, int h) {
  resizeScanGL(w, h);
  pimpl_->view_.width = w;
  pimpl_->view_.height = h;
}

void DaxDrawWidget::paintGL() { paintScanGL(pimpl_->view_, pimpl_->history_.frames()); }
