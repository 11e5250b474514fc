// The Japanese catalogue: it translates every text of both contexts, and the player finds
// it by the system locale's name in the working directory, else in the data folder of the
// install it runs from.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "app/player_catalogue.h"
#include "catalogue_texts.h"
#include "player_test_support.h"

namespace player_test {
namespace {

const QString kCatalogue = QStringLiteral(RIMO_BINARY_DIR "/app/RimoPlayer_ja_JP.qm");

using Message = SourceText;

// Every translatable text of the player's sources, as lupdate finds them.
std::vector<Message> sourceTexts(const QString& folder) {
  return sourceTexts(LUPDATE_EXECUTABLE, RIMO_SOURCE_DIR "/app", folder);
}

// Loads the catalogue into a translator that is not installed, so a test can look up expected
// texts while the application itself still shows the source texts.
class CatalogueTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // A fatal failure in SetUp() keeps the test body from running, so a catalogue that was not
    // built is reported once, here.
    ASSERT_TRUE(translator_.load(kCatalogue)) << "lrelease builds " << kCatalogue.toStdString();
  }
  // Gives an empty string when the catalogue has no entry, not the source text as tr() would.
  QString translated(const char* context, const char* source) {
    return translator_.translate(context, source);
  }
  QTranslator translator_;
};

TEST_F(CatalogueTest, TranslatesEveryTextOfBothContexts) {
  const std::vector<Message> messages = sourceTexts(folder_.path());
  QMap<QString, int> per_context;
  for (const Message& message : messages) {
    ++per_context[message.context];
    const QString text = translator_.translate(message.context.toUtf8().constData(),
                                               message.source.toUtf8().constData());
    EXPECT_FALSE(text.isEmpty()) << "no translation in " << message.context.toStdString()
                                 << " of: " << message.source.toStdString();
  }
  // QMap hands out its keys sorted, so this list must be in order too; it also fails when a third
  // context turns up.
  EXPECT_EQ(per_context.keys(), (QList<QString>{"RimoPlayerWindow", "RimoPlayerWindowForm"}));
  // Exact counts, so adding or removing a translatable text means changing the number here; they
  // also catch a search of the sources that finds too little.
  EXPECT_EQ(per_context.value("RimoPlayerWindowForm"), 13);
  EXPECT_EQ(per_context.value("RimoPlayerWindow"), 4);
}

TEST_F(CatalogueTest, InstalledBeforeTheWindowTranslatesItAndItsAboutBox) {
  // tr() looks a text up at the moment it is called, so the translator must be in place before the
  // window sets its texts.
  QApplication::installTranslator(&translator_);
  openWindow("");
  const QString title = translated("RimoPlayerWindowForm", "Rimo Player");
  // Guards the comparison below: were the catalogue's entry the same as the source text, an
  // untranslated window would pass.
  EXPECT_NE(title, "Rimo Player");
  EXPECT_EQ(window_->windowTitle(), title);
  EXPECT_EQ(nextButton()->text(), translated("RimoPlayerWindowForm", "Next Data"));
  EXPECT_EQ(window_->findChild<QAction*>("action_quit_")->shortcut(), QKeySequence("Ctrl+Q"));

  QString about_title;
  // Queued before trigger(), because the modal box holds up that call until it is closed. The
  // timer fires in the box's own event loop, waits for the box to be active, notes its title and
  // closes it, so about_title is filled in when trigger() returns.
  QTimer::singleShot(0, [&] {
    QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
    about_title = QApplication::activeModalWidget()->windowTitle();
    QApplication::activeModalWidget()->close();
  });
  window_->findChild<QAction*>("action_about_")->trigger();
  EXPECT_EQ(about_title, translated("RimoPlayerWindow", "About Rimo Player"));
  EXPECT_NE(about_title, "About Rimo Player");
  QApplication::removeTranslator(&translator_);
}

// Where a catalogue is put for a start of the player.
enum Place {
  kNowhere = 0,
  kWorkingDirectory = 1,  // the folder it is started in
  kBesideTheProgram = 2,  // <prefix>/bin, the program's own folder
  kDataFolder = 4,        // <prefix>/share/rimo-player, where an install puts it
};

// The player started in a child process under a locale and in a working directory.
struct Start {
  const char* name;
  const char* locale;  // LANG and LC_ALL
  int catalogue;       // the Places of the Japanese catalogue
  int decoy;           // the Places of a catalogue that translates nothing
  // As QLocale names it, without the encoding: ja_JP.UTF-8 comes back as ja_JP.
  const char* shown_locale;
  bool translated;
};
void PrintTo(const Start& row, std::ostream* out) { *out << row.name; }

// A catalogue file with no messages: it loads, and every text stays as it is.
const char kEmptyCatalogue[] = "\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd";

class StartedWith : public CatalogueTest, public ::testing::WithParamInterface<Start> {
 protected:
  // Puts the catalogue, or the decoy, into each folder of places.
  void put(int places, bool decoy) {
    const QString folders[] = {work_folder_, program_folder_, data_folder_};
    const Place kinds[] = {kWorkingDirectory, kBesideTheProgram, kDataFolder};
    for (int k = 0; k < 3; ++k) {
      if ((places & kinds[k]) == 0) continue;
      const QString file = folders[k] + "/RimoPlayer_ja_JP.qm";
      if (decoy) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(kEmptyCatalogue, sizeof kEmptyCatalogue - 1),
                  static_cast<qint64>(sizeof kEmptyCatalogue - 1));
      } else {
        ASSERT_TRUE(QFile::copy(kCatalogue, file));
      }
    }
  }

  QString work_folder_;
  QString program_folder_;
  QString data_folder_;
};

TEST_P(StartedWith, ShowsTheTextsOfTheFirstCatalogueFound) {
  const Start& start = GetParam();
  // The program in the bin folder of an install, started from a folder outside it.
  work_folder_ = folder_.filePath("work");
  program_folder_ = folder_.filePath("prefix/bin");
  data_folder_ = folder_.filePath("prefix/share/rimo-player");
  for (const QString& folder : {work_folder_, program_folder_, data_folder_}) {
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  ASSERT_EQ(installedDataFolder(program_folder_), data_folder_);
  const QString program = program_folder_ + "/catalogue_probe";
  ASSERT_TRUE(QFile::copy(CATALOGUE_PROBE, program));
  ASSERT_NO_FATAL_FAILURE(put(start.catalogue, false));
  ASSERT_NO_FATAL_FAILURE(put(start.decoy, true));

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LANG", start.locale);
  environment.insert("LC_ALL", start.locale);
  environment.remove("LANGUAGE");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setWorkingDirectory(work_folder_);
  child.start(program, QStringList());
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

  QMap<QString, QString> shown;
  for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
    const auto at = line.indexOf('=');
    if (at > 0) shown.insert(line.left(at), line.mid(at + 1));
  }
  EXPECT_EQ(shown.value("locale"), start.shown_locale);
  const std::pair<const char*, const char*> texts[] = {{"title", "Rimo Player"},
                                                       {"next_button_", "Next Data"},
                                                       {"continuous_button_", "Continuous Play"},
                                                       {"reload_button_", "Reload"}};
  for (const auto& [key, source] : texts) {
    const QString expected =
        start.translated ? translated("RimoPlayerWindowForm", source) : QString(source);
    EXPECT_EQ(shown.value(key), expected) << key;
  }
}

const Start kStarts[] = {
    {"JapaneseWithTheCatalogueInTheWorkingDirectory", "ja_JP.UTF-8", kWorkingDirectory, kNowhere,
     "ja_JP", true},
    {"JapaneseFromAnotherFolderOfAnInstall", "ja_JP.UTF-8", kDataFolder, kNowhere, "ja_JP", true},
    {"TheWorkingDirectoryComesBeforeTheInstall", "ja_JP.UTF-8", kWorkingDirectory, kDataFolder,
     "ja_JP", true},
    {"TheInstallsCatalogueServesWhenTheWorkingDirectoryHasNone", "ja_JP.UTF-8", kDataFolder,
     kBesideTheProgram, "ja_JP", true},
    {"TheProgramsOwnFolderIsNotSearched", "ja_JP.UTF-8", kBesideTheProgram, kNowhere, "ja_JP",
     false},
    {"AnotherLocaleBesideTheJapaneseCatalogue", "de_DE.UTF-8", kWorkingDirectory | kDataFolder,
     kNowhere, "de_DE", false},
};
// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Starts, StartedWith, ::testing::ValuesIn(kStarts),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace player_test
