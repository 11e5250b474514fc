#pragma once

// Private state of DaxDrawWidget, shared by its widget, intake and paint sources.

#include <lumo/view/dax_draw_widget.h>
#include <lumo/view/scan_history.h>
#include <lumo/view/view_state.h>

struct DaxDrawWidget::pImpl {
  // What the picture is drawn from; its size is the one last given to resizeGL, its zoom
  // ratio always finite and positive.
  ViewState view_;
  ScanHistory history_;
  int drag_x_ = 0;  // pointer at the last press or drag step
  int drag_y_ = 0;
  bool dragging_ = false;
};
