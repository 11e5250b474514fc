// The Japanese catalogue: it translates every text of both contexts, and the player finds
// it by the system locale's name in the working directory, nowhere else.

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

// The player started in a child process under a locale and in a working directory.
struct Start {
  const char* name;
  const char* locale;   // LANG and LC_ALL
  bool catalogue_here;  // the catalogue in the working directory, else beside the program
  // As QLocale names it, without the encoding: ja_JP.UTF-8 comes back as ja_JP.
  const char* shown_locale;
  bool translated;
};
void PrintTo(const Start& row, std::ostream* out) { *out << row.name; }

class StartedWith : public CatalogueTest, public ::testing::WithParamInterface<Start> {};

TEST_P(StartedWith, ShowsTheTextsOfTheCatalogueFoundInTheWorkingDirectory) {
  const Start& start = GetParam();
  // The program and a catalogue beside it in one folder, started from another.
  const QString program_folder = folder_.filePath("program");
  const QString work_folder = folder_.filePath("work");
  ASSERT_TRUE(QDir().mkpath(program_folder) && QDir().mkpath(work_folder));
  const QString program = program_folder + "/catalogue_probe";
  // The probe is copied, not run where it was built, so that its own folder is one the test
  // controls. The catalogue put beside it is a decoy in every row: a lookup by the program's
  // folder would find it and fail the second row.
  ASSERT_TRUE(QFile::copy(CATALOGUE_PROBE, program));
  ASSERT_TRUE(QFile::copy(kCatalogue, program_folder + "/RimoPlayer_ja_JP.qm"));
  if (start.catalogue_here) {
    ASSERT_TRUE(QFile::copy(kCatalogue, work_folder + "/RimoPlayer_ja_JP.qm"));
  }

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LANG", start.locale);
  environment.insert("LC_ALL", start.locale);
  // The child inherits the caller's environment, where LANGUAGE could take precedence over LANG in
  // the choice of language.
  environment.remove("LANGUAGE");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setWorkingDirectory(work_folder);
  child.start(program, QStringList());
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

  QMap<QString, QString> shown;
  for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
    // Only the first "=" splits, so a value may hold more of them: "title=Rimo Player" has it at
    // 5, giving the key "title" and the value from 6 on. Lines without a key, such as the empty
    // piece after the last line end, are skipped.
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
    // A key the probe did not print reads as an empty string and so fails against the expected
    // text.
    EXPECT_EQ(shown.value(key), expected) << key;
  }
}

// The second row has the right locale but the catalogue only beside the program; the third has the
// catalogue at hand but a locale it is not named for. Both must show the source texts.
const Start kStarts[] = {
    {"JapaneseWithTheCatalogueInTheWorkingDirectory", "ja_JP.UTF-8", true, "ja_JP", true},
    {"JapaneseStartedFromAnotherFolder", "ja_JP.UTF-8", false, "ja_JP", false},
    {"AnotherLocaleBesideTheJapaneseCatalogue", "de_DE.UTF-8", true, "de_DE", false},
};
// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Starts, StartedWith, ::testing::ValuesIn(kStarts),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace player_test
