#include "app/player_catalogue.h"

void installCatalogue(QCoreApplication& application, QTranslator& translator,
                      const QString& locale_name) {
  // A missing catalogue is no error: the source texts show.
  static_cast<void>(translator.load(QStringLiteral("RimoPlayer_") + locale_name));
  application.installTranslator(&translator);
}
