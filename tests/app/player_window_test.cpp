// The player window: its form and the windows it makes, start without settings, the
// settings stored on every way of closing, reload by button and F5, the file dialog, the
// About box and the icon.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QSettings>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "player_test_support.h"

namespace player_test {
namespace {

// Reaches the form's parts by object name, the way Designer names them, so the tests need no
// access to the window's members. The window must be open before a lookup.
class WindowTest : public PlayerTest {
 protected:
  // The callers use the result at once, so the name in the message is what tells which object was
  // renamed or removed from the form.
  template <typename T>
  T* child(const char* name) {
    T* found = window_->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLineEdit* pathEdit() { return child<QLineEdit>("path_edit_"); }
  QAction* action(const char* name) { return child<QAction>(name); }

  // Runs act on the next modal dialog while trigger() waits for it; act must close it.
  void onModalDialog(const std::function<void()>& trigger,
                     const std::function<void(QWidget*)>& act) {
    // A modal dialog runs its own event loop inside trigger(), so code after that call cannot
    // reach it. The timer fires in that inner loop, finds the dialog and runs act once; the flag
    // keeps later ticks from running it again while the dialog closes. A dialog left open would
    // keep trigger() from returning.
    bool acted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || acted) return;
      acted = true;
      act(dialog);
    });
    poll.start(10);
    trigger();
    // Also catches a trigger that opens nothing: it returns at once, the timer never fires, and
    // the flag is still false.
    EXPECT_TRUE(acted) << "no dialog came up";
  }
};

TEST_F(WindowTest, FormHasItsWidgetsTextsAndLayout) {
  // An empty path gives a window with no scans, which is enough for checks of the form and leaves
  // the buttons enabled for the loop at the end.
  openWindow("");

  EXPECT_EQ(window_->objectName(), "RimoPlayerWindowForm");
  EXPECT_EQ(window_->windowTitle(), "Rimo Player");
  EXPECT_EQ(window_->font().pointSize(), 12);
  EXPECT_EQ(child<QLabel>("label")->font().pointSize(), 12) << "inherited by every widget";
  EXPECT_EQ(child<QLabel>("label")->text(), "Log file");
  EXPECT_TRUE(pathEdit()->dragEnabled());
  EXPECT_EQ(child<QToolButton>("path_button_")->text(), "...");
  EXPECT_EQ(reloadButton()->text(), "Reload");
  EXPECT_FALSE(reloadButton()->icon().isNull());
  EXPECT_EQ(continuousButton()->text(), "Continuous Play");
  EXPECT_EQ(nextButton()->text(), "Next Data");

  auto* dummy = child<QLabel>("dummy_label_");
  EXPECT_EQ(dummy->text(), "dummy");
  EXPECT_TRUE(dummy->isHidden());
  EXPECT_EQ(dummy->alignment(), Qt::AlignCenter);
  EXPECT_EQ(dummy->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(dummy->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

  auto* vertical = child<QVBoxLayout>("verticalLayout");
  auto* top = child<QHBoxLayout>("horizontalLayout");
  auto* main = child<QVBoxLayout>("main_layout_");
  auto* bottom = child<QHBoxLayout>("horizontalLayout_2");
  // The counts are asserted before the items are used, because itemAt() returns null past the end
  // and the next call on it would crash instead of failing the test.
  ASSERT_EQ(vertical->count(), 3);
  EXPECT_EQ(vertical->itemAt(0)->layout(), top);
  EXPECT_EQ(vertical->itemAt(1)->layout(), main);
  EXPECT_EQ(vertical->itemAt(2)->layout(), bottom);
  ASSERT_EQ(top->count(), 4);
  EXPECT_EQ(top->itemAt(1)->widget(), pathEdit());
  EXPECT_EQ(top->itemAt(3)->widget(), reloadButton());
  // The view is not part of the form but is put into main_layout_ by the engine, so its index also
  // shows that the hidden dummy label keeps its place at 0.
  EXPECT_EQ(main->indexOf(&engine().draw_widget_), 1) << "the view follows the dummy label";
  ASSERT_EQ(bottom->count(), 3);
  QSpacerItem* spacer = bottom->itemAt(0)->spacerItem();
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
  EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
  EXPECT_EQ(bottom->itemAt(1)->widget(), continuousButton());
  EXPECT_EQ(bottom->itemAt(2)->widget(), nextButton());

  EXPECT_TRUE(child<QStatusBar>("statusbar")->currentMessage().isEmpty());
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
  }
}

// A window of its own for each button and label cost the first frame a round trip to the
// display each; only the view (a native window on Qt 5) and the widgets holding it need one.
TEST_F(WindowTest, OnlyTheViewAndItsParentsHaveWindowsOfTheirOwn) {
  openWindow("");

  QWidget* view = &engine().draw_widget_;
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    // Skips what rightly has a native window: top-level widgets such as menus, the view, and the
    // parents that hold it.
    if (widget->isWindow() || widget == view || widget->isAncestorOf(view)) continue;
    // internalWinId() only reports the handle, 0 when there is none. Calling winId() here would
    // create the very window the test wants to be absent.
    EXPECT_EQ(widget->internalWinId(), 0u)
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
  }
}

TEST_F(WindowTest, MenusActionsShortcutsAndTabOrder) {
  openWindow("");

  const QList<QAction*> menus = child<QMenuBar>("menubar")->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->menu(), child<QMenu>("menu_File"));
  EXPECT_EQ(menus[1]->menu(), child<QMenu>("menu_Help"));
  EXPECT_EQ(menus[0]->text(), "&File");
  EXPECT_EQ(menus[1]->text(), "&Help");

  const QList<QAction*> file = child<QMenu>("menu_File")->actions();
  ASSERT_EQ(file.size(), 3);
  EXPECT_EQ(file[0], action("action_load_"));
  EXPECT_TRUE(file[1]->isSeparator());
  EXPECT_EQ(file[2], action("action_quit_"));
  // Compares the list as a whole, so another entry in the Help menu fails as well as a missing
  // one.
  EXPECT_EQ(child<QMenu>("menu_Help")->actions(), QList<QAction*>{action("action_about_")});
  EXPECT_EQ(action("action_load_")->text(), "&Load");
  EXPECT_EQ(action("action_quit_")->text(), "&Quit");
  EXPECT_EQ(action("action_quit_")->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(action("action_about_")->text(), "&About");

  // The order in which Tab moves the focus: the chain without the widgets Tab skips.
  std::vector<QWidget*> tab_order;
  QWidget* widget = nextButton();
  // The focus chain is a ring through all widgets of the window, so the walk starts at Next Data
  // and ends when it comes round to it. The test is made after the step, since the start is also
  // the end.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) tab_order.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != nextButton());
  // The walk starts at Next Data by choice; what is checked is the cyclic order, so the path
  // button leads back to the first entry.
  const std::vector<QWidget*> expected = {nextButton(), continuousButton(), reloadButton(),
                                          pathEdit(), child<QToolButton>("path_button_")};
  EXPECT_EQ(tab_order, expected);
}

TEST_F(WindowTest, MetaObjectHasTheSixSlotsInOrderAndNoSignals) {
  openWindow("");
  const QMetaObject* meta = window_->metaObject();
  EXPECT_STREQ(meta->className(), "RimoPlayerWindow");
  const char* kSlots[] = {"aboutApplication", "pathPressed",       "reloadPressed",
                          "nextPressed",      "continuousPressed", "timerTimeout"};
  // methodOffset() is the number of inherited methods, so the difference counts only those the
  // class itself declares. As moc lists signals ahead of slots, a new signal would change both the
  // count and the order checked below.
  ASSERT_EQ(meta->methodCount() - meta->methodOffset(), 6);
  for (int i = 0; i < 6; ++i) {
    const QMetaMethod method = meta->method(meta->methodOffset() + i);
    EXPECT_EQ(method.name(), kSlots[i]);
    EXPECT_EQ(method.methodType(), QMetaMethod::Slot);
    EXPECT_EQ(method.access(), QMetaMethod::Protected);
  }
}

TEST_F(WindowTest, FirstRunWithoutSettings) {
  // Built directly, because openWindow() would store a path first. SetUp() has emptied the
  // settings, so neither a path nor a geometry is found and the form's own size of 508 by 429
  // applies.
  window_ = std::make_unique<RimoPlayerWindow>();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));

  EXPECT_EQ(window_->size(), QSize(508, 429));
  EXPECT_TRUE(pathEdit()->text().isEmpty());
  EXPECT_EQ(shownFrames(), 0);
  ASSERT_NE(engine().reader_, nullptr) << "the empty path was loaded";
  EXPECT_TRUE(engine().reader_->eof()) << "and found nothing";
  // As with a missing file, a load that finds nothing leaves the buttons on until the first press.
  EXPECT_TRUE(playbackEnabled());
}

// The ways of closing the window; each must end the event loop, after which the window
// (an object of main()) is destroyed and stores its settings.
struct CloseWay {
  const char* name;
  void (*close)(RimoPlayerWindow& window);
};
void PrintTo(const CloseWay& row, std::ostream* out) { *out << row.name; }

// The same expectations run for each entry, so a way of closing that hides the window but skips
// the end of the event loop is caught. The lambdas capture nothing and so convert to the plain
// pointer in the struct.
const CloseWay kCloseWays[] = {
    {"QuitAction", [](RimoPlayerWindow& w) { w.findChild<QAction*>("action_quit_")->trigger(); }},
    {"CtrlQ",
     [](RimoPlayerWindow& w) {
       QApplication::setActiveWindow(&w);  // shortcuts go to the active window
       QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
     }},
    {"CloseControl",
     [](RimoPlayerWindow& w) {
       // What the window manager's close button delivers.
       QCloseEvent event;
       // Sent to the QWindow and not to the widget, so that it passes through Qt's own handling of
       // a closed window before the widget sees it.
       QApplication::sendEvent(w.windowHandle(), &event);
     }},
};

class ClosingBy : public WindowTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ClosingBy, StoresGeometryAndTheTypedPathForTheNextStart) {
  const QString log = writeLog("log.txt", singleShotLog({1000, 1100}));
  openWindow(log);
  // Sizes and places other than the defaults, so that the second window can only have got them
  // from the settings.
  window_->resize(640, 480);
  window_->move(30, 40);
  makeActive();
  // The text of the edit is what gets stored, not the path of the log last loaded: this file does
  // not exist and the playing log is another one.
  const QString typed = folder_.filePath("typed but never loaded.txt");
  pathEdit()->setText(typed);
  // Taken after the last move and before closing, as this is the state the stored bytes must
  // equal.
  const QByteArray geometry = window_->saveGeometry();

  bool loop_ended_by_closing = true;
  // Queued so that it runs inside exec(): a quit before the loop has started would be lost, and
  // the loop would then wait for the guard.
  QTimer::singleShot(0, [&] { GetParam().close(*window_); });
  // If closing does not end the loop, this ends it after 20 seconds and clears the flag, so the
  // test fails with a message instead of hanging the run.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    loop_ended_by_closing = false;
    QApplication::quit();
  });
  guard.start(20000);
  QApplication::exec();
  EXPECT_TRUE(loop_ended_by_closing) << "closing did not end the event loop";
  EXPECT_FALSE(window_->isVisible());
  // The settings are written by the window's destructor, so it has to be gone before they are read
  // below.
  closeWindow();

  {
    // Read through an object of its own, in a scope that ends before the next window opens the
    // same settings.
    QSettings settings("Velmar LTD.", "Rimo Player");
    EXPECT_EQ(settings.value("file_path").toString(), typed);
    EXPECT_EQ(settings.value("geometry").toByteArray(), geometry);
  }

  // Not through openWindow(), which would overwrite the stored path that this start has to find.
  window_ = std::make_unique<RimoPlayerWindow>();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  EXPECT_EQ(pathEdit()->text(), typed);
  EXPECT_EQ(window_->size(), QSize(640, 480));
  EXPECT_EQ(window_->pos(), QPoint(30, 40));
}
INSTANTIATE_TEST_SUITE_P(Ways, ClosingBy, ::testing::ValuesIn(kCloseWays),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Settings files as the player's builds wrote them on closing (tests/app/settings_probe
// "write X Y WIDTH HEIGHT PATH"), each with a path beyond ASCII: the Qt 5 and the Qt 6
// build each start where the other left off.
struct WrittenSettings {
  const char* name;
  const char* file;  // in tests/app/settings
  QPoint pos;
  QSize size;
  const char* path;  // UTF-8
};
void PrintTo(const WrittenSettings& row, std::ostream* out) { *out << row.name; }

// The paths mix scripts, accents, spaces and an ampersand, so an error in escaping or in the
// file's encoding shows up as a different text. Position and size differ from row to row, which
// keeps one row's values from passing for another's.
const WrittenSettings kWrittenSettings[] = {
    // By Qt 5 with its default file encoding, characters beyond ASCII as escapes: what the
    // Qt 5 builds before the settings file was UTF-8 left.
    {"Qt5Escaped",
     "qt5-escaped.conf",
     {30, 40},
     {640, 480},
     "/tmp/\u30ed\u30b0/T\u00e9l\u00e9chargements/scan log.txt"},
    {"Qt5", "qt5.conf", {70, 80}, {560, 420}, "/srv/\u8a18\u9332/\u00c4rger & Co/log 2.txt"},
    {"Qt6",
     "qt6.conf",
     {50, 60},
     {600, 450},
     "/home/\u30e6\u30fc\u30b6\u30fc/Donn\u00e9es/r\u00e9 sum\u00e9.log"},
};

class SettingsWrittenBy : public WindowTest,
                          public ::testing::WithParamInterface<WrittenSettings> {};

TEST_P(SettingsWrittenBy, RestoreTheGeometryAndThePath) {
  const WrittenSettings& row = GetParam();
  // Asks QSettings where it keeps the file rather than building the path here; it lies in the
  // temporary home of this process.
  const QString stored = QSettings("Velmar LTD.", "Rimo Player").fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
  // QFile::copy() does not overwrite an existing file, and clearing the settings in SetUp() may
  // have left one.
  QFile::remove(stored);
  ASSERT_TRUE(QFile::copy(QString(RIMO_SOURCE_DIR "/tests/app/settings/") + row.file, stored));

  // Read as written, then stored again as this build writes them and read the same.
  for (const char* settings : {"as written", "as stored again"}) {
    window_ = std::make_unique<RimoPlayerWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get())) << settings;
    // toStdString() gives UTF-8, the encoding of row.path, so the two compare byte by byte.
    EXPECT_EQ(pathEdit()->text().toStdString(), row.path) << settings;
    EXPECT_EQ(window_->pos(), row.pos) << settings;
    EXPECT_EQ(window_->size(), row.size) << settings;
    closeWindow();
  }
}
INSTANTIATE_TEST_SUITE_P(Builds, SettingsWrittenBy, ::testing::ValuesIn(kWrittenSettings),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The reload takes the path from the edit and not from the settings, which still hold the empty
// path from the start. Different stamps in the two logs tell which file was loaded.
TEST_F(WindowTest, ReloadAndF5LoadTheTypedPath) {
  openWindow("");
  const QString first = writeLog("first.txt", singleShotLog({1000, 1100}));
  const QString second = writeLog("second.txt", singleShotLog({5000, 5100}));

  pathEdit()->setText(first);
  QTest::mouseClick(reloadButton(), Qt::LeftButton);
  EXPECT_EQ(shownTimestamp(), 1000);

  pathEdit()->setText(second);
  makeActive();
  QTest::keyClick(window_.get(), Qt::Key_F5);
  EXPECT_EQ(shownTimestamp(), 5000);

  pathEdit()->setText(folder_.filePath("missing.txt"));
  QTest::mouseClick(reloadButton(), Qt::LeftButton);
  EXPECT_EQ(shownFrames(), 0) << "a path that names no file leaves the view empty";
}

// Both ways to the file dialog: the "..." button and File > Load.
struct DialogWay {
  const char* name;
  void (*open)(RimoPlayerWindow& window);
};
void PrintTo(const DialogWay& row, std::ostream* out) { *out << row.name; }

// Both entries open the dialog and return only when it is closed, so the tests run them through
// onModalDialog().
const DialogWay kDialogWays[] = {
    {"PathButton",
     [](RimoPlayerWindow& w) {
       QTest::mouseClick(w.findChild<QToolButton*>("path_button_"), Qt::LeftButton);
     }},
    {"LoadAction", [](RimoPlayerWindow& w) { w.findChild<QAction*>("action_load_")->trigger(); }},
};

class FileDialogFrom : public WindowTest, public ::testing::WithParamInterface<DialogWay> {};

TEST_P(FileDialogFrom, ChoosingALogLoadsIt) {
  const QString chosen = writeLog("chosen.log", singleShotLog({7000, 7100}));
  // The first log is playing when the dialog opens, so stamp 7000 at the end can only come from
  // the chosen file.
  openWindow(writeLog("first.txt", singleShotLog({1000, 1100})));

  onModalDialog([&] { GetParam().open(*window_); },
                [&](QWidget* widget) {
                  auto* dialog = qobject_cast<QFileDialog*>(widget);
                  ASSERT_NE(dialog, nullptr);
                  EXPECT_EQ(dialog->windowTitle(), "RIMO Log file");
                  EXPECT_EQ(dialog->nameFilters(), QStringList{"Log files (*.txt *.log)"});
                  EXPECT_EQ(dialog->directory().absolutePath(), QDir::currentPath())
                      << "opens on the working directory, whatever path shows";
                  // Works with an absolute path, so the file is found although the dialog stands
                  // on another directory.
                  dialog->selectFile(chosen);
                  // The call through the base class is still virtual, so QFileDialog's version
                  // runs and checks the selection.
                  static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own is protected
                });

  EXPECT_EQ(pathEdit()->text(), chosen);
  EXPECT_EQ(shownTimestamp(), 7000);
}

TEST_P(FileDialogFrom, CancellingKeepsThePathAndThePlayback) {
  const QString log = writeLog("first.txt", singleShotLog({1000, 1100, 1200}));
  openWindow(log);
  // One step past the start, so that a cancel that loaded the log again would be seen: the screen
  // would go back from 1100 to 1000.
  QTest::mouseClick(nextButton(), Qt::LeftButton);
  ASSERT_EQ(shownTimestamp(), 1100);

  // Closing the dialog counts as rejecting it, the same result as its Cancel button.
  onModalDialog([&] { GetParam().open(*window_); }, [](QWidget* dialog) { dialog->close(); });

  EXPECT_EQ(pathEdit()->text(), log);
  EXPECT_EQ(shownTimestamp(), 1100);
  EXPECT_TRUE(playbackEnabled());
  // The scan read ahead before the dialog opened is still pending, so the press goes on with 1200.
  QTest::mouseClick(nextButton(), Qt::LeftButton);
  EXPECT_EQ(shownTimestamp(), 1200) << "playback goes on where it was";
}
INSTANTIATE_TEST_SUITE_P(Ways, FileDialogFrom, ::testing::ValuesIn(kDialogWays),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(WindowTest, AboutBoxNamesTheProgramAndWhereToReportBugs) {
  openWindow("");
  onModalDialog([&] { action("action_about_")->trigger(); },
                [](QWidget* widget) {
                  auto* box = qobject_cast<QMessageBox*>(widget);
                  ASSERT_NE(box, nullptr);
                  EXPECT_EQ(box->windowTitle(), "About Rimo Player");
                  // text() returns the markup as it was set, not as it is drawn, so the angle
                  // brackets around the address appear as entities.
                  EXPECT_EQ(box->text(),
                            "<h2>Rimo Player ($Rev: 311 $)</h2><p>Demo Application for DAX "
                            "sensor</p><p>Report bugs to &lt;bugs@rimo-player.invalid&gt;</p>");
                  box->close();
                });
}

// Needs no window and no settings, hence a plain TEST: the icon is read straight from the
// resources compiled into the program.
TEST(ReloadIcon, IsAnEighteenPixelPngOfABlueArrowOutlinedInBlack) {
  QFile file(":/icons/rescan_icon");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the resource is compiled in";
  // The signature is checked on the raw bytes because the resource's name has no extension; Qt has
  // to recognise the format from the content, as the QImage below does.
  EXPECT_TRUE(file.read(8).startsWith("\x89PNG")) << "a PNG without a file extension";

  const QImage icon(":/icons/rescan_icon");  // no format hint: known by its content
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(18, 18));
  EXPECT_TRUE(icon.hasAlphaChannel());
  // The three counts cannot overlap: a clear pixel has alpha 0, and the blue has a channel of 248,
  // far above the limit of 60 for dark. Of the 18 * 18 = 324 pixels the limits ask only for a
  // minimum of each kind, which leaves room for blended edges.
  int blue = 0, dark = 0, clear = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      const QColor c = icon.pixelColor(x, y);
      if (c.alpha() == 0) ++clear;
      // An exact match on opaque pixels, so blue blended at the edges is not counted.
      if (c.alpha() == 255 && c == QColor(74, 86, 248)) ++blue;
      // The outline is a pixel wide: its pixels are black, some blended at the edges.
      if (c.alpha() > 128 && std::max({c.red(), c.green(), c.blue()}) < 60) ++dark;
    }
  }
  EXPECT_GT(blue, 20);
  EXPECT_GT(dark, 20) << "a black outline";
  EXPECT_GT(clear, 100) << "drawn on transparency";
  EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace player_test
