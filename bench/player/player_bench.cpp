// rimo-bench-player [LOG]: how fast the player shows the scans of a log (the sample
// single-shot log by default), next to how fast the view alone repaints the same picture,
// and how long a start takes until the first scan is on the screen.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/rimo_player_window.h"
#include "rimo_player_window_p.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSecondsPerLoop = 1.5;
constexpr int kRounds = 4;  // of each loop, alternating; the best counts
constexpr int kStarts = 7;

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

// From start (the program's, or the window's construction, which loads the log and
// captures its first scan) until the first paint of the shown view holding that scan.
double startToFirstScan(const QString& log, Clock::time_point start) {
  storePath(log);
  PaintWatch watch;
  RimoPlayerWindow window;
  RimoPlayerWindow::pImpl& engine = playbackEngine(window);
  engine.draw_widget_.installEventFilter(&watch);
  window.show();
  while (!watch.painted || engine.draw_widget_.history().empty()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (secondsSince(start) > 30) return -1;
  }
  return secondsSince(start);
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
  return steps / timed;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point program_start = Clock::now();
  // The bench must not touch the user's settings: a home of its own, before any is read.
  QTemporaryDir settings_home;
  setenv("XDG_CONFIG_HOME", settings_home.path().toLocal8Bit().constData(), 1);
  QApplication application(argc, argv);
  const QString log = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(RIMO_SAMPLE_LOG);

  // The first start counts from the program's own, with the application object and the
  // toolkit's plugins; the later ones from the window's construction.
  std::vector<double> starts{startToFirstScan(log, program_start)};
  for (int i = 1; i < kStarts; ++i) starts.push_back(startToFirstScan(log, Clock::now()));
  if (*std::min_element(starts.begin(), starts.end()) < 0) {
    std::fprintf(stderr, "rimo-bench-player: no scan of %s came to the screen\n",
                 log.toLocal8Bit().constData());
    return 1;
  }
  const double first = starts.front();
  starts.erase(starts.begin());
  std::sort(starts.begin(), starts.end());

  storePath(log);
  RimoPlayerWindow window;
  window.show();
  RimoPlayerWindow::pImpl& engine = playbackEngine(window);
  while (!window.windowHandle()->isExposed()) QApplication::processEvents();

  // nextData() shows one scan per call while one is pending: decode, capture and repaint.
  // The two loops take turns, and each keeps its best round, so that a busy machine
  // weighs on both alike.
  double playback = 0, repaint = 0;
  for (int round = 0; round < kRounds; ++round) {
    engine.load();
    playback = std::max(playback, rate([&] { return engine.nextData(); }, [&] { engine.load(); }));
    repaint = std::max(repaint, rate(
                                    [&] {
                                      engine.draw_widget_.redraw(-1);
                                      return true;
                                    },
                                    [] {}));
  }

  std::printf("log: %s\n", log.toLocal8Bit().constData());
  std::printf("program start to first scan on screen: %.1f ms\n", first * 1e3);
  std::printf("window start to first scan on screen:  median %.1f ms, worst %.1f ms\n",
              starts[starts.size() / 2] * 1e3, starts.back() * 1e3);
  std::printf("playback at maximum speed:     %8.1f scans/s\n", playback);
  std::printf("bare repaint of the same view: %8.1f repaints/s\n", repaint);
  std::printf("playback / bare repaint:       %8.1f %%\n", 100.0 * playback / repaint);
  return 0;
}
