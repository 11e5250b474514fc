/*
 * Keeps the full text apart from the text QLabel shows, and works out the shown text and the tool
 * tip again whenever the text or the label's size changes.
 */
#include "elided_label.h"

#include <QFontMetrics>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

void ElidedLabel::setFullText(const QString& text, const QString& kept_end) {
  full_text_ = text;
  // An end the text does not really have is dropped, since elide() cuts it off by its length
  // alone.
  kept_end_ = text.endsWith(kept_end) ? kept_end : QString();
  elide();
}

bool ElidedLabel::elided() const { return text() != full_text_; }

QSize ElidedLabel::sizeHint() const {
  const int margins = width() - contentsRect().width();
  return QSize(fontMetrics().horizontalAdvance(full_text_) + margins, QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("MMMM")),
               QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  const QFontMetrics metrics = fontMetrics();
  const int room = contentsRect().width();
  QString shown = metrics.elidedText(full_text_, Qt::ElideMiddle, room);
  const int end_width = metrics.horizontalAdvance(kept_end_);
  // With 100 pixels of room and an end 40 wide, the start is cut to 60 and the end follows whole.
  // An end that fills the room leaves the plain middle cut.
  if (shown != full_text_ && !kept_end_.isEmpty() && end_width < room) {
    const QString start = full_text_.left(full_text_.size() - kept_end_.size());
    // The start cut at its end: the ellipsis lands in the middle of the whole text.
    shown = metrics.elidedText(start, Qt::ElideRight, room - end_width) + kept_end_;
  }
  QLabel::setText(shown);
  setToolTip(shown != full_text_ ? full_text_ : QString());
}
