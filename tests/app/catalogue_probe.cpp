// Starts the player as main() does, without running it, and prints the texts its window
// shows and the locale it went by: the catalogue test runs it in a child process under a
// chosen locale and working directory.

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <cstdio>

#include "app/player_catalogue.h"
#include "app/rimo_player_window.h"
#include "display_ready.h"
#include "keep_gl_loaded.h"

namespace {

// In UTF-8 whatever the locale, which the catalogue test sets for the child.
void printLine(const QString& name, const QString& value) {
  std::fputs((name + "=" + value + "\n").toUtf8().constData(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!waitForDisplay()) return 1;
  QApplication application(argc, argv);
  keepGlLoaded();
  const QString locale_name = QLocale::system().name();
  QTranslator translator;
  installCatalogue(application, translator, locale_name);

  RimoPlayerWindow window;
  printLine("locale", locale_name);
  printLine("title", window.windowTitle());
  for (const char* name : {"next_button_", "continuous_button_", "reload_button_"}) {
    printLine(name, window.findChild<QPushButton*>(name)->text());
  }
  pinLoadedLibraries();
  return 0;
}
