#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include "app/player_catalogue.h"
#include "app/rimo_player_window.h"

// The objects live on this frame and go in reverse order: the window (which stores its
// settings) before the translator, the translator before the application.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QString locale_name = QLocale::system().name();
  QTranslator translator;
  installCatalogue(application, translator, locale_name);

  RimoPlayerWindow window;
  window.show();
  return application.exec();
}
