// The player's window as main() starts it, for checking its settings across builds: with
// "write X Y WIDTH HEIGHT PATH" it puts the window there, types PATH into the path field
// and closes, which stores the settings; with "read" it prints what the window restored.
// XDG_CONFIG_HOME names the settings' home; scripts/test runs this probe of the Qt 5 build
// and of the Qt 6 build on the same home, each reading what the other wrote.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/rimo_player_window.h"
#include "display_ready.h"
#include "keep_gl_loaded.h"

namespace {

bool shown(RimoPlayerWindow& window) {
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

int usage() {
  std::fputs("usage: settings_probe read | write X Y WIDTH HEIGHT PATH\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool read = argc == 2 && std::strcmp(argv[1], "read") == 0;
  const bool write = argc == 7 && std::strcmp(argv[1], "write") == 0;
  if (!read && !write) return usage();
  if (!waitForDisplay()) return 1;
  QApplication application(argc, argv);
  if (!keepGlLoaded()) return 1;
  auto window = std::make_unique<RimoPlayerWindow>();
  if (!shown(*window)) return 1;
  auto* path = window->findChild<QLineEdit*>("path_edit_");
  if (write) {
    window->resize(QString(argv[4]).toInt(), QString(argv[5]).toInt());
    window->move(QString(argv[2]).toInt(), QString(argv[3]).toInt());
    QApplication::processEvents();
    path->setText(QString::fromUtf8(argv[6]));
  } else {
    const QString text = QString("pos=%1,%2\nsize=%3,%4\npath=%5\n")
                             .arg(window->x())
                             .arg(window->y())
                             .arg(window->width())
                             .arg(window->height())
                             .arg(path->text());
    std::fputs(text.toUtf8().constData(), stdout);
  }
  window.reset();  // stores the settings
  pinLoadedLibraries();
  return 0;
}
