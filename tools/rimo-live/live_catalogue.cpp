/*
 * Lists the folders a catalogue may lie in and loads the first match into a translator the caller
 * must keep alive, as the application does not own it.
 */
#include "live_catalogue.h"

#include <QDir>

QStringList catalogueFolders(const QString& program_folder) {
  const QDir program(program_folder);
  // From /usr/bin the last entry becomes /usr/share/rimo-player.
  return {QDir::currentPath(), program.absolutePath(),
          QDir::cleanPath(program.absoluteFilePath(QStringLiteral("../share/rimo-player")))};
}

QString installLiveCatalogue(QCoreApplication& application, QTranslator& translator,
                             const QString& locale_name, const QStringList& folders) {
  QString loaded;
  for (const QString& folder : folders) {
    if (translator.load(QStringLiteral("RimoLive_") + locale_name, folder)) {
      loaded = translator.filePath();
      break;
    }
  }
  application.installTranslator(&translator);
  return loaded;
}
