// Starts the player as main() does, without running it, and prints the texts its window
// shows and the locale it went by: the catalogue test runs it in a child process under a
// chosen locale and working directory.

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTextStream>
#include <QTranslator>

#include "app/player_catalogue.h"
#include "app/rimo_player_window.h"
#include "keep_gl_loaded.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  keepGlLoaded();
  const QString locale_name = QLocale::system().name();
  QTranslator translator;
  installCatalogue(application, translator, locale_name);

  RimoPlayerWindow window;
  QTextStream out(stdout);
  out.setCodec("UTF-8");
  out << "locale=" << locale_name << "\n";
  out << "title=" << window.windowTitle() << "\n";
  for (const char* name : {"next_button_", "continuous_button_", "reload_button_"}) {
    out << name << "=" << window.findChild<QPushButton*>(name)->text() << "\n";
  }
  pinLoadedLibraries();
  return 0;
}
