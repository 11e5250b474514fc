/*
 * Finds the catalogue of a locale and installs its translator, so that the program's texts appear
 * in that language.
 */
#include "app/player_catalogue.h"

#include <QDir>

QString installedDataFolder(const QString& program_folder) {
  // cleanPath resolves the ".." in the text alone: /opt/bin gives /opt/share/rimo-player.
  return QDir::cleanPath(
      QDir(program_folder).absoluteFilePath(QStringLiteral("../share/rimo-player")));
}

void installCatalogue(QCoreApplication& application, QTranslator& translator,
                      const QString& locale_name) {
  const QString name = QStringLiteral("RimoPlayer_") + locale_name;
  // A missing catalogue is no error: the source texts show.
  if (!translator.load(name)) {
    static_cast<void>(
        translator.load(name, installedDataFolder(QCoreApplication::applicationDirPath())));
  }
  application.installTranslator(&translator);
}
