#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// Loads the catalogue "RimoPlayer_" + locale_name (e.g. "RimoPlayer_ja_JP") and installs the
// translator, found or not. No directory is given: the catalogue is looked up relative to
// the working directory, the name shortened at each "_" from its end, ".qm" tried first.
void installCatalogue(QCoreApplication& application, QTranslator& translator,
                      const QString& locale_name);
