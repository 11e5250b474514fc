#pragma once

// Every translatable text of a source folder, as lupdate finds them: what a catalogue test
// holds a catalogue against.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>
#include <vector>

struct SourceText {
  QString context;
  QString source;
};

// Runs lupdate on sources, writing its catalogue into scratch_folder, and reads it back.
inline std::vector<SourceText> sourceTexts(const QString& lupdate, const QString& sources,
                                           const QString& scratch_folder) {
  const QString ts = scratch_folder + "/found.ts";
  QProcess run;
  run.start(lupdate, {"-silent", sources, "-ts", ts});
  EXPECT_TRUE(run.waitForFinished(60000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

  QFile file(ts);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::vector<SourceText> texts;
  QString context;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    if (xml.name() == QLatin1String("source")) texts.push_back({context, xml.readElementText()});
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return texts;
}
