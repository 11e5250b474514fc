// leak_in_slot_probe click|timer BYTES: forgets a block of BYTES bytes (none for 0) in a
// slot that the toolkit runs, from a mouse click on a button or from a timer in the event
// loop, and exits. The leak check test runs it under LeakSanitizer with the project's
// suppressions and expects the block in the report at exit.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_ready.h"
#include "keep_gl_loaded.h"

namespace {

class Forgetful : public QObject {
  Q_OBJECT

 public:
  explicit Forgetful(std::size_t bytes) : bytes_(bytes) {}

 public slots:
  void forget() {
    if (bytes_ == 0) return;
    // Through a volatile pointer, so that the compiler cannot drop the allocation.
    static char* volatile block;
    block = new char[bytes_];
    std::memset(block, 1, bytes_);
    block = nullptr;
  }

 private:
  std::size_t bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!waitForDisplay()) return 1;
  QApplication application(argc, argv);
  const bool by_click = argc == 3 && std::strcmp(argv[1], "click") == 0;
  const bool by_timer = argc == 3 && std::strcmp(argv[1], "timer") == 0;
  if (!by_click && !by_timer) {
    std::fprintf(stderr, "usage: leak_in_slot_probe click|timer BYTES\n");
    return 2;
  }
  Forgetful forgetful(std::strtoul(argv[2], nullptr, 10));
  if (by_click) {
    QPushButton button("Forget");
    QObject::connect(&button, SIGNAL(clicked()), &forgetful, SLOT(forget()));
    button.show();
    if (!QTest::qWaitForWindowExposed(&button)) return 2;
    QTest::mouseClick(&button, Qt::LeftButton);
  } else {
    QTimer::singleShot(0, &forgetful, SLOT(forget()));
    QTimer::singleShot(0, &application, SLOT(quit()));
    QApplication::exec();
  }
  // As the GUI tests do: the toolkit's plugins stay loaded for the check at exit, so that
  // their blocks show under their own names.
  pinLoadedLibraries();
  return 0;
}

#include "leak_in_slot_probe.moc"
