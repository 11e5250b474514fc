// rimo-bench-player [LOG]: how fast the player shows the scans of a log (the sample
// single-shot log by default), stepped as fast as it goes and in real continuous play at
// the highest speed, next to how fast the view alone repaints the same picture, and how
// long a start takes until the first scan is on the screen, next to the first frame of a
// bare OpenGL window of the same size: from the launch of a program of its own, as a user
// starts the player, and for a window made in a running program.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <lumo/log/log_decoder.h>
#include <lumo/view/dax_draw_widget.h>
#include <lumo/view/gl_view_widget.h>
#include "app/player_catalogue.h"
#include "app/rimo_player_window.h"
#include "rimo_player_window_p.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSecondsPerLoop = 1.5;
constexpr int kRounds = 5;  // of each loop, interleaved; the median counts
constexpr int kStarts = 7;
constexpr int kLaunches = 7;  // of each program, taking turns
constexpr int kLaunchTimeoutMsec = 60000;
const QSize kStartSize(508, 429);  // the player's window on a first run
// The speed as after so many presses of "Continuous Play": every recorded interval of a
// log (at most the 24-bit time stamp's 16777 s) divided by it falls below the timer's
// floor of 1 ms.
constexpr int kHighestSpeed = 1 << 24;
constexpr int kPlayTimeoutMsec = 120000;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void storePath(const QString& path) {
  QSettings settings("Velmar LTD.", "Rimo Player");
  settings.setValue("file_path", path);
  settings.remove("geometry");
}

// Sets a flag when the view gets a paint event (which paints it at once).
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// From start (the program's, or the window's construction, which loads the log stored as
// the last one played and captures its first scan) until the first paint of the shown view
// holding that scan.
double startToFirstScan(Clock::time_point start) {
  PaintWatch watch;
  RimoPlayerWindow window;
  auto& engine = playbackEngine(window);
  engine.draw_widget_.installEventFilter(&watch);
  window.show();
  while (!watch.painted || engine.draw_widget_.history().empty()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (secondsSince(start) > 30) return -1;
  }
  return secondsSince(start);
}

// The toolkit's own OpenGL widget, clearing to white and drawing nothing else: the least a
// window that shows a GL picture costs before its first frame.
class BareGLWindow : public GLViewWidgetBase {
 protected:
  void paintGL() override {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glClearColor(1, 1, 1, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
  }
};

// From the window's construction until its first paint, shown at the player's start size.
double firstFrame(QWidget& window, Clock::time_point start) {
  PaintWatch watch;
  window.installEventFilter(&watch);
  window.resize(kStartSize);
  window.show();
  while (!watch.painted) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (secondsSince(start) > 30) return -1;
  }
  return secondsSince(start);
}

double bareFirstFrame() {
  const Clock::time_point start = Clock::now();
  BareGLWindow window;
  return firstFrame(window, start);
}

// The scan view alone, as a window of its own, showing the log's first scan (decoded before
// the clock starts): the player's picture without the player around it.
double viewFirstFrame(const QString& log) {
  LogDecoder decoder(log.toLocal8Bit().toStdString());
  std::vector<long> data;
  long timestamp = 0;
  if (!decoder.next(data, &timestamp)) return -1;
  const Clock::time_point start = Clock::now();
  DaxDrawWidget view;
  view.addScan(data, &decoder.sensor(), static_cast<int>(timestamp));
  return firstFrame(view, start);
}

// A launch runs this program again, as a program of its own that shows either the player's
// window, as the player's main does, or the bare GL window, and prints when its first frame
// was on the screen, on the steady clock, which all processes share.
const char kLaunchPlayer[] = "--launch-player";
const char kLaunchBare[] = "--launch-bare";

bool isLaunch(int argc, char** argv) {
  return argc > 1 && (std::string(argv[1]) == kLaunchPlayer || std::string(argv[1]) == kLaunchBare);
}

long long nanosecondsOf(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The launched program: shows its window and prints the moment of its first frame.
int runLaunched(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  QApplication application(argc, argv);
  double seconds = -1;
  if (std::string(argv[1]) == kLaunchPlayer) {
    QTranslator translator;
    installCatalogue(application, translator, QLocale::system().name());
    seconds = startToFirstScan(start);
  } else {
    BareGLWindow window;
    seconds = firstFrame(window, start);
  }
  if (seconds < 0) return 1;
  std::printf("%lld\n", nanosecondsOf(start) + static_cast<long long>(seconds * 1e9));
  return 0;
}

// The output of a launched program, which is killed when it has not ended in time.
std::string outputOf(pid_t child, int output) {
  std::string text;
  const Clock::time_point start = Clock::now();
  char buffer[64];
  for (;;) {
    const int left = kLaunchTimeoutMsec - static_cast<int>(secondsSince(start) * 1e3);
    pollfd ready{output, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, left) <= 0) {
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(output, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(output);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

// From the launch of a program of its own, which shows the window that mode names, until its
// first frame; negative when it showed none.
double launchToFirstFrame(const char* mode) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  std::string program = "/proc/self/exe";
  std::string argument = mode;
  char* argv[] = {&program[0], &argument[0], nullptr};
  const Clock::time_point launch = Clock::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return -1;
  }
  const std::string shown = outputOf(child, pipe_ends[0]);
  if (shown.empty()) return -1;
  return static_cast<double>(std::atoll(shown.c_str()) - nanosecondsOf(launch)) / 1e9;
}

// Steps per second of step() for about kSecondsPerLoop; restart() (not timed) when step()
// reports the end.
template <typename Step, typename Restart>
double rate(Step step, Restart restart) {
  long steps = 0;
  double timed = 0;
  while (timed < kSecondsPerLoop) {
    const Clock::time_point start = Clock::now();
    bool more = true;
    for (int i = 0; i < 50 && more; ++i, ++steps) {
      more = step();
      QApplication::processEvents();
    }
    timed += secondsSince(start);
    if (!more) restart();
  }
  return static_cast<double>(steps) / timed;
}

// Ends an event loop once the button is disabled, as the end of the log disables it.
class DisabledWatch : public QObject {
 public:
  DisabledWatch(QAbstractButton& button, QEventLoop& loop) : button_(button), loop_(loop) {
    button_.installEventFilter(this);
  }
  ~DisabledWatch() override { button_.removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && !button_.isEnabled()) loop_.quit();
    return false;
  }

 private:
  QAbstractButton& button_;
  QEventLoop& loop_;
};

// Scans per second of real continuous play at the highest speed: the log loaded afresh,
// "Continuous Play" pressed, and the event loop left to the engine's timer until the end
// of the log. Negative when playback did not reach the end.
double continuousPlay(RimoPlayerWindow& window) {
  auto& engine = playbackEngine(window);
  auto* button = window.findChild<QAbstractButton*>("continuous_button_");
  if (button == nullptr) return -1;
  engine.load();
  const long first = engine.feeder_.scan().index;  // pending: the press shows it at once
  engine.speed_ = kHighestSpeed - 1;               // the press raises it by one
  QEventLoop loop;
  DisabledWatch watch(*button, loop);
  QTimer::singleShot(kPlayTimeoutMsec, &loop, &QEventLoop::quit);
  const Clock::time_point start = Clock::now();
  button->click();
  if (button->isEnabled()) loop.exec();
  const double seconds = secondsSince(start);
  if (button->isEnabled()) return -1;
  return static_cast<double>(engine.feeder_.scan().index - first + 1) / seconds;
}

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

void printStart(const char* name, const Spread& start) {
  std::printf("%-38s median %.1f ms, worst %.1f ms\n", name, start.median * 1e3, start.high * 1e3);
}

void printRate(const char* name, const Spread& rate, const char* unit) {
  std::printf("%-31s %8.1f %s (rounds %.1f to %.1f), %.2f ms each\n", name, rate.median, unit,
              rate.low, rate.high, 1e3 / rate.median);
}

}  // namespace

int main(int argc, char** argv) {
  if (isLaunch(argc, argv)) return runLaunched(argc, argv);
  const Clock::time_point program_start = Clock::now();
  // The bench must not touch the user's settings: a home of its own, before any is read;
  // the programs it launches share it.
  QTemporaryDir settings_home;
  setenv("XDG_CONFIG_HOME", settings_home.path().toLocal8Bit().constData(), 1);
  QApplication application(argc, argv);
  const QString log = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(RIMO_SAMPLE_LOG);

  // Every start is a first run with the log (a window stores its geometry when it goes).
  // The first start counts from the program's own, with the application object and the
  // toolkit's plugins; the later ones from the window's construction, taking turns with a
  // bare GL window's first frame.
  storePath(log);
  std::vector<double> starts{startToFirstScan(program_start)};
  std::vector<double> bare, view;
  for (int i = 1; i < kStarts; ++i) {
    storePath(log);
    starts.push_back(startToFirstScan(Clock::now()));
    bare.push_back(bareFirstFrame());
    view.push_back(viewFirstFrame(log));
  }
  // What a user sees: from the launch of a program until its first frame.
  std::vector<double> launched, launched_bare;
  for (int i = 0; i < kLaunches; ++i) {
    storePath(log);
    launched.push_back(launchToFirstFrame(kLaunchPlayer));
    launched_bare.push_back(launchToFirstFrame(kLaunchBare));
  }
  if (*std::min_element(starts.begin(), starts.end()) < 0 ||
      *std::min_element(bare.begin(), bare.end()) < 0 ||
      *std::min_element(view.begin(), view.end()) < 0 ||
      *std::min_element(launched.begin(), launched.end()) < 0 ||
      *std::min_element(launched_bare.begin(), launched_bare.end()) < 0) {
    std::fprintf(stderr, "rimo-bench-player: no scan of %s came to the screen\n",
                 log.toLocal8Bit().constData());
    return 1;
  }
  const double first = starts.front();
  starts.erase(starts.begin());

  storePath(log);
  RimoPlayerWindow window;
  window.show();
  auto& engine = playbackEngine(window);
  while (!window.windowHandle()->isExposed()) QApplication::processEvents();

  // nextData() shows one scan per call while one is pending: decode, capture and repaint.
  // Continuous play adds the timer and the event loop. The loops take turns, so that a
  // busy machine weighs on all of them alike.
  std::vector<double> playback, continuous, repaint;
  for (int round = 0; round < kRounds; ++round) {
    engine.load();
    playback.push_back(rate([&] { return engine.nextData(); }, [&] { engine.load(); }));
    continuous.push_back(continuousPlay(window));
    repaint.push_back(rate(
        [&] {
          engine.draw_widget_.redraw(-1);
          return true;
        },
        [] {}));
  }
  if (*std::min_element(continuous.begin(), continuous.end()) < 0) {
    std::fprintf(stderr, "rimo-bench-player: continuous play of %s did not reach its end\n",
                 log.toLocal8Bit().constData());
    return 1;
  }
  const Spread stepped = spreadOf(playback);
  const Spread played = spreadOf(continuous);
  const Spread painted = spreadOf(repaint);

  std::printf("log: %s\n", log.toLocal8Bit().constData());
  const Spread launch = spreadOf(launched);
  const Spread launch_bare = spreadOf(launched_bare);
  printStart("launch to first scan on screen:", launch);
  printStart("launch to a bare GL window's frame:", launch_bare);
  std::printf("first scan / bare GL first frame:    %8.2f from launch (the aim: 1.3 or less)\n",
              launch.median / launch_bare.median);
  std::printf("program start to first scan on screen: %.1f ms\n", first * 1e3);
  const Spread start = spreadOf(starts);
  const Spread bare_frame = spreadOf(bare);
  const Spread view_frame = spreadOf(view);
  printStart("window start to first scan on screen:", start);
  printStart("bare GL window to its first frame:", bare_frame);
  printStart("the view alone to its first scan:", view_frame);
  std::printf("first scan / bare GL first frame:    %8.2f in a running program\n",
              start.median / bare_frame.median);
  std::printf("first scan / the view alone:         %8.2f\n", start.median / view_frame.median);
  std::printf("median of %d interleaved rounds:\n", kRounds);
  printRate("playback at maximum speed:", stepped, "scans/s");
  printRate("continuous play, highest speed:", played, "scans/s");
  printRate("bare repaint of the same view:", painted, "repaints/s");
  std::printf("playback / bare repaint:        %8.1f %%\n",
              100.0 * stepped.median / painted.median);
  // What a scan of continuous play costs beyond its repaint and the timer's floor (the
  // decoding, the event loop and the timer's lateness), as a share of the scan's time: from
  // each round's own pair, which ran side by side.
  std::vector<double> shares;
  for (int round = 0; round < kRounds; ++round) {
    const double scan_ms = 1e3 / continuous[round];
    shares.push_back((scan_ms - 1e3 / repaint[round] - 1.0) / scan_ms);
  }
  const Spread beyond = spreadOf(shares);
  const double scan_ms = 1e3 / played.median;
  const double paint_ms = 1e3 / painted.median;
  std::printf("continuous play per scan:        %.2f ms = %.2f repaint + 1.00 timer floor + %.2f\n",
              scan_ms, paint_ms, scan_ms - paint_ms - 1.0);
  std::printf(
      "beyond repaint and timer floor:  %.0f %% of a scan's time (rounds %.0f %% to %.0f %%)\n",
      100 * beyond.median, 100 * beyond.low, 100 * beyond.high);
  return 0;
}
