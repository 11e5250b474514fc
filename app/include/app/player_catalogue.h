#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// The data folder of an installed program in <prefix>/bin: <prefix>/share/rimo-player, which
// holds the catalogues and the sample logs.
QString installedDataFolder(const QString& program_folder);

// Loads the catalogue "RimoPlayer_" + locale_name (e.g. "RimoPlayer_ja_JP") and installs the
// translator, found or not. It is looked up relative to the working directory first, the
// name shortened at each "_" from its end, ".qm" tried first; then in the installed data
// folder beside the program's folder, so that the player started from any folder of an
// install shows its texts. The program's own folder is not searched.
void installCatalogue(QCoreApplication& application, QTranslator& translator,
                      const QString& locale_name);
