#pragma once

// The scan view's picture in fixed-function OpenGL 1.x, immediate mode: a fading millimetre
// grid, the axes through the sensor, the boundary lines and range arcs of its 270-degree
// field, rays (draw mode 1) and the points of every frame in red (older frames lighter when
// the state fades them). The one drawing code of
// the view: the widget's initializeGL, resizeGL and paintGL call these, and so does the
// offscreen renderer. Each needs a current OpenGL context with the compatibility profile.

#include <QImage>
#include <deque>

#include <lumo/view/scan_frame.h>
#include <lumo/view/view_state.h>

// Once per context: clear colour, blending, no depth test.
void initializeScanGL(const ViewState& state);
// Viewport and projection for a picture of width x height pixels: the height spans -1 .. 1.
void resizeScanGL(int width, int height);
// Draws the picture of state and frames; the projection must be set for state's size.
void paintScanGL(const ViewState& state, const std::deque<ScanFrame>& frames);

// The picture as the window shows it, from the pixels glReadPixels read back into an RGB32
// image (GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows bottom-up): opaque, for the buffer's
// alpha is whatever blending left there, and top-down.
QImage shownPicture(QImage read_back);
