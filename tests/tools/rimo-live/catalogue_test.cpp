// rimo-live's Japanese catalogue: every text of the window translated, shown once the
// catalogue is installed, and found in the working directory first, then beside the
// program, then in the installed data folder.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBar>

#include "catalogue_texts.h"
#include "live_test_support.h"
#include "rimo-live/live_catalogue.h"

namespace live_test {
namespace {

// Every translatable text of rimo-live's sources, as lupdate finds them.
std::vector<SourceText> sourceTexts(const QString& folder) {
  // Hands over to the overload that also takes the lupdate program and the folder of sources.
  return sourceTexts(LUPDATE_EXECUTABLE, RIMO_SOURCE_DIR "/tools/rimo-live", folder);
}

class Catalogue : public LiveTest {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running with an empty translator.
    ASSERT_TRUE(translator_.load(LIVE_CATALOGUE)) << "lrelease builds " << LIVE_CATALOGUE;
  }
  // Asks the translator directly, so the expected text does not depend on whether the catalogue is
  // installed.
  QString translated(const char* source) { return translator_.translate("LiveWindow", source); }

  QTranslator translator_;
  QTemporaryDir scratch_;
};

TEST_F(Catalogue, TranslatesEveryTextOfTheWindow) {
  const auto texts = sourceTexts(scratch_.path());
  // The loop below would pass on an empty list; this lower bound catches an extraction that finds
  // nothing.
  ASSERT_GE(texts.size(), 15u);
  for (const auto& [context, source] : texts) {
    EXPECT_EQ(context, "LiveWindow") << source.toStdString();
    const QString text =
        translator_.translate(context.toUtf8().constData(), source.toUtf8().constData());
    EXPECT_FALSE(text.isEmpty()) << "no translation of: " << source.toStdString();
    // A translation that lost its %1 would leave arg() no place to put the value.
    EXPECT_EQ(text.count('%'), source.count('%'))
        << "the same place markers: " << source.toStdString();
  }
}

TEST_F(Catalogue, InstalledBeforeTheWindowTranslatesIt) {
  // Installed first, so that the texts the window sets while it is built are already looked up in
  // the catalogue.
  QCoreApplication::installTranslator(&translator_);
  openWindow("/dev/rimo-no-such-port");
  EXPECT_EQ(live().record_action_->text(), translated("Record"));
  // Without this, a catalogue that repeats the English word would pass the comparison above.
  EXPECT_NE(live().record_action_->text(), "Record");
  EXPECT_EQ(live().pause_action_->text(), translated("Pause"));
  EXPECT_EQ(live().connect_button_->text(), translated("Connect Again"));
  EXPECT_EQ(window_->windowTitle(), translated("Rimo Live - %1").arg("/dev/rimo-no-such-port"));
  EXPECT_TRUE(until([&] { return live().connect_button_->isVisible(); }));
  // What follows %2 is the reason for the failure, which may vary, so only the text before it is
  // compared, with the device filled in for %1.
  EXPECT_TRUE(live().message_->text().startsWith(
      translated("Cannot connect to %1: %2").section("%2", 0, 0).arg("/dev/rimo-no-such-port")))
      << live().message_->text().toStdString();
  QCoreApplication::removeTranslator(&translator_);
}

TEST_F(Catalogue, IsLookedForInTheWorkingDirectoryThenBesideTheProgramThenInTheDataFolder) {
  const QDir root(scratch_.path());
  for (const char* folder : {"work", "prefix/bin", "prefix/share/rimo-player"}) {
    ASSERT_TRUE(root.mkpath(folder));
  }
  const QString work = root.filePath("work");
  const QString program = root.filePath("prefix/bin");
  const QString data = root.filePath("prefix/share/rimo-player");
  // The working directory belongs to the whole process, so it is put back at the end.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work));
  const QStringList folders = catalogueFolders(program);
  // The data folder follows from the program's folder: prefix/bin leads to
  // prefix/share/rimo-player.
  EXPECT_EQ(folders, (QStringList{QDir(work).absolutePath(), QDir(program).absolutePath(), data}));

  // Each search uses a fresh translator, taken off the application again before it goes out of
  // scope, and returns the path of the catalogue found.
  auto found = [&] {
    QTranslator translator;
    const QString file = installLiveCatalogue(*QCoreApplication::instance(), translator, "ja_JP",
                                              catalogueFolders(program));
    QCoreApplication::removeTranslator(&translator);
    return file;
  };
  EXPECT_EQ(found(), "") << "none anywhere: the English texts";
  // Copies go in from the last place searched to the first, so each new one must win over those
  // already there.
  for (const QString& folder : {data, program, work}) {
    ASSERT_TRUE(QFile::copy(LIVE_CATALOGUE, folder + "/RimoLive_ja_JP.qm"));
    EXPECT_EQ(found(), QDir(folder).absoluteFilePath("RimoLive_ja_JP.qm"));
  }
  ASSERT_TRUE(QDir::setCurrent(previous));
}

}  // namespace
}  // namespace live_test
