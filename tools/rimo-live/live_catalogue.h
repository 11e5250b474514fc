#pragma once

// rimo-live's catalogue, "RimoLive_" followed by the system locale's name (RimoLive_ja_JP),
// looked for as the player looks for its own, in the working directory, and then where a
// program started from anywhere finds it: beside the program (the build tree), and in the
// installed data folder beside the program's folder (../share/rimo-player), where the
// player's catalogues are installed as well.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTranslator>

// The folders searched, in order.
QStringList catalogueFolders(const QString& program_folder);

// Loads the catalogue for locale_name from the first folder that has it (the name
// shortened at each "_" from its end, as the toolkit does) and installs the translator,
// found or not: a missing catalogue is no error, the English texts show. Returns the file
// loaded, empty when none was found.
QString installLiveCatalogue(QCoreApplication& application, QTranslator& translator,
                             const QString& locale_name, const QStringList& folders);
