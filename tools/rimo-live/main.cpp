// rimo-live: watch a live RIMO 2.0 sensor, and record it into a log the player plays.

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <string>

#include <lumo/protocol/baudrates.h>
#include "cli/baudrate_option.h"
#include "cli/program.h"
#include "close_on_signal.h"
#include "live_catalogue.h"
#include "live_window.h"

namespace {

const char kDescription[] =
    "Shows what a RIMO 2.0 sensor on a serial port sees, as it sees it: the scan view of the\n"
    "player fed by the sensor's stream of scans, with the device, the line rate, the scans\n"
    "per second, the pointer's position in millimetres and the recording in progress (its\n"
    "file, duration, scans and size) in the status bar. The mouse wheel zooms, dragging pans.\n"
    "\n"
    "Ctrl+R starts and stops recording into a log as rimo-record writes it\n"
    "(rimo-live-DATE-TIME.log in FOLDER); Space holds the picture while the sensor and a\n"
    "recording go on; P draws the points without rays; ] and [ lengthen and shorten the\n"
    "persistence, the scans of the last moments kept in the picture, older ones lighter;\n"
    "Ctrl+0 resets the view. A sensor that stops sending scans is shown as a message that\n"
    "says whether it went away, fell silent or talks noise, and is connected again by\n"
    "itself, at whatever rate it then answers, a recording going on in the same log; F5\n"
    "tries at once. A recording that cannot be written (a full disk) stops at once, keeps\n"
    "what reached the disk and says why and where, in a dialog and on standard error.\n"
    "DEVICE is a path, or a name under /dev/ (ttyUSB0).";

// The toolkit would stop the program with a cryptic message of its own.
bool haveDisplay() {
  // A variable that is set but empty counts as not set. QT_QPA_PLATFORM alone is enough, since it
  // can choose a platform that needs no display, such as offscreen.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

int runProgram(int argc, char** argv) {
  rimo_cli::setProgramName("rimo-live");
  CLI::App app(kDescription);
  rimo_cli::addVersionFlag(app);
  std::string device;
  long baudrate = lumo::kDefaultBaudrate;
  std::string record_folder;
  app.add_option("DEVICE", device, "The sensor's serial port")->required();
  rimo_cli::addBaudrateOption(app, baudrate);
  app.add_option("--record-to", record_folder,
                 "The folder recordings go to (the working directory)")
      ->type_name("FOLDER")
      ->check(CLI::ExistingDirectory);
  // A value here is the exit code to end with at once; an empty optional lets the start go on. The
  // display is looked for only afterwards, so a command line that ends the program here needs
  // none.
  const std::optional<int> parsed = rimo_cli::parseCommandLine(app, argc, argv);
  if (parsed) return *parsed;
  if (!haveDisplay()) {
    rimo_cli::report("no display to show the window on (DISPLAY is not set)");
    return rimo_cli::kUsage;
  }

  // The toolkit gets the program's name only: the command line was CLI11's.
  int toolkit_argc = 1;
  // QApplication keeps referring to the count and the array it is given, so both are locals that
  // outlive it. The null ends the array as in main's own argv.
  char* toolkit_argv[] = {argv[0], nullptr};
  QApplication application(toolkit_argc, toolkit_argv);
  QTranslator translator;
  // Needs the application to exist, for its folder, and comes before the window so that texts
  // translated while it is built can find the catalogue.
  installLiveCatalogue(application, translator, QLocale::system().name(),
                       catalogueFolders(QCoreApplication::applicationDirPath()));
  LiveWindow::Options options;
  options.device = QString::fromLocal8Bit(device.c_str());
  options.baudrate = baudrate;
  // Stays empty without --record-to, which the window takes as the working directory.
  options.record_folder = QString::fromLocal8Bit(record_folder.c_str());
  // Captures nothing, so the window may still call it from its destructor, while a recording is
  // being finished.
  options.report = [](const QString& text) { rimo_cli::report(text.toLocal8Bit().toStdString()); };
  LiveWindow window(options);
  // Declared after the window it refers to, so it is destroyed first and never outlives it.
  const CloseOnSignal close_on_signal(window);
  window.show();
  // Once the event loop ends, the locals go in reverse order: the window finishes its recording
  // and stops the sensor while the application still exists.
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) { return rimo_cli::runMain(argc, argv, runProgram); }
