#pragma once

// A label for the status bar that shows a text of any length in the room it gets: the
// whole text when it fits, otherwise its start and its end with an ellipsis in the middle,
// the whole text as its tool tip. The end it keeps can be named (a file name after its
// folder), so that what tells one text from the next stays whole as long as it fits. It
// never needs the room of its whole text, so a long text cannot widen the window.

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // kept_end: the text's end that is not shortened while it fits.
  void setFullText(const QString& text, const QString& kept_end = QString());
  const QString& fullText() const { return full_text_; }
  // Whether the text shown is shortened.
  bool elided() const;

  // The room of the whole text, and of a few characters at the least.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString full_text_;
  QString kept_end_;
};
