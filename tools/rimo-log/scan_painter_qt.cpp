// The painter on the scan view's drawing code and the toolkit's images: the module rimo-log
// loads for render (scan_painter.h).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <lumo/view/offscreen_render.h>
#include <lumo/view/scan_history.h>
#include <lumo/view/view_state.h>
#include "scan_painter.h"

namespace rimo_log {

namespace {

class QtPicture : public Picture {
 public:
  explicit QtPicture(QImage image) : image_(std::move(image)) {}

  bool png(std::string& bytes) const override {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image_.save(&buffer, "PNG")) return false;
    bytes.assign(png.constData(), static_cast<std::size_t>(png.size()));
    return true;
  }

 private:
  QImage image_;
};

class ViewPainter : public ScanPainter {
 public:
  explicit ViewPainter(const PictureLook& look) {
    // The toolkit's image plugins loaded on this thread, not by the first PNG on a writer
    // thread: Qt 6 frees the plugins at exit through that thread's data, which went with
    // the thread (a heap corrupted at exit, now and then, with the toolkit loaded late).
    QImageWriter::supportedImageFormats();
    history_.setHistoryMsec(look.history_ms);
    state_.width = look.width;
    state_.height = look.height;
    state_.zoom_ratio = look.zoom;
    state_.draw_mode = look.rays ? kRaysAndPoints : kPointsOnly;
  }

  void add(std::vector<lumo::Point>& points, int time_ms) override {
    history_.addPoints(points, time_ms);
  }

  std::unique_ptr<Picture> draw() override {
    QImage image = renderer_.render(state_, history_.frames());
    if (image.isNull()) return nullptr;
    return std::make_unique<QtPicture>(std::move(image));
  }

  std::string what() const override { return renderer_.what(); }

 private:
  ScanHistory history_;
  ViewState state_;
  OffscreenRenderer renderer_;
};

}  // namespace

}  // namespace rimo_log

extern "C" rimo_log::ScanPainter* rimo_log_new_scan_painter(const rimo_log::PictureLook& look) {
  return new rimo_log::ViewPainter(look);
}
