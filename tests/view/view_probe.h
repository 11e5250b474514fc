#pragma once

// A DaxDrawWidget shown in a real window, counting its paints and reading its picture back.

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <lumo/view/dax_draw_widget.h>

// A mouse move delivered straight to the widget. QTest::mouseMove warps the real cursor
// instead, whose move the X server reports later, out of the test's order.
inline void movePointer(QWidget* widget, QPoint to, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent event(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, held,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class ProbeView : public DaxDrawWidget {
 public:
  int paints = 0;

  // Shows the view at exactly width x height pixels, with every pending paint done, and
  // the paint count back at 0.
  bool showAt(int width, int height) {
    resize(width, height);
    show();
    if (!QTest::qWaitForWindowExposed(this)) return false;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    paints = 0;
    return this->width() == width && this->height() == height;
  }

  // Paints the current state (one paint) and reads the frame just drawn back.
  QImage picture() { return grabPainted(); }

 protected:
  void paintGL() override {
    ++paints;
    DaxDrawWidget::paintGL();
  }
};
