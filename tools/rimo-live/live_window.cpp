/*
 * Builds the live window and wires it to the code that connects, takes scans and records. The
 * centre holds two pages, the picture and a message with a connect button, and the status bar
 * shows the recording, the device and the rates. User actions and three timers drive everything on
 * the window's thread: one timer takes scans, one refreshes the status, one tries a lost sensor
 * again. The persistence chosen in the menu or by key goes through one setter, which keeps the
 * view, the menu and the step actions in agreement.
 */
#include "live_window.h"

#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include <lumo/view/view_state.h>
#include "live_window_p.h"

namespace {

constexpr int kStatusEveryMsec = 500;
// The persistences offered [ms]: the newest scan alone, then a few scans up to a few
// seconds of them, as far as a history drawn faded stays quick (bench/view).
constexpr int kPersistences[] = {0, 200, 500, 1000, 2000, 5000};

// Zero has to be tested first, as it is also a multiple of 1000 and would read "0 s". 2000 gives
// "2 s", 500 gives "500 ms".
QString persistenceText(int msec) {
  if (msec == 0) return LiveWindow::tr("Newest Scan Only");
  if (msec % 1000 == 0) return LiveWindow::tr("%1 s").arg(msec / 1000);
  return LiveWindow::tr("%1 ms").arg(msec);
}

}  // namespace

LiveWindow::pImpl::pImpl(LiveWindow* window, const Options& options)
    : window_(window), options_(options) {}

void LiveWindow::pImpl::buildWidgets() {
  view_ = new DaxDrawWidget(window_);
  view_->setObjectName("view_");
  message_ = new QLabel(window_);
  message_->setObjectName("message_");
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  connect_button_ = new QPushButton(window_);
  connect_button_->setObjectName("connect_button_");
  auto* message_page = new QWidget(window_);
  auto* layout = new QVBoxLayout(message_page);
  layout->addStretch();
  layout->addWidget(message_);
  layout->addWidget(connect_button_, 0, Qt::AlignHCenter);
  layout->addStretch();
  pages_ = new QStackedWidget(window_);
  // The order counts: showMessage() turns to the message page by its index, 1.
  pages_->addWidget(view_);
  pages_->addWidget(message_page);
  window_->setCentralWidget(pages_);

  QStatusBar* status = window_->statusBar();
  recording_label_ = new ElidedLabel(window_);
  recording_label_->setObjectName("recording_label_");
  recording_figures_label_ = new QLabel(window_);
  recording_figures_label_->setObjectName("recording_figures_label_");
  device_label_ = new QLabel(options_.device, window_);
  rate_label_ = new QLabel(window_);
  scan_rate_label_ = new QLabel(window_);
  position_label_ = new QLabel(window_);
  // Room for a long position is reserved from the start, so that the labels beside it do not shift
  // as the pointer moves.
  position_label_->setMinimumWidth(
      position_label_->fontMetrics().horizontalAdvance(QStringLiteral("x -00000 mm, y -00000 mm")));
  // The stretch gives this label the width the others leave, and it shortens its text to that.
  status->addWidget(recording_label_, 1);
  status->addWidget(recording_figures_label_);
  for (QLabel* label : {device_label_, rate_label_, scan_rate_label_, position_label_}) {
    status->addPermanentWidget(label);
  }
  QObject::connect(view_, &DaxDrawWidget::position, window_,
                   [this](bool active, long x_mm, long y_mm) { showPosition(active, x_mm, y_mm); });
}

void LiveWindow::pImpl::buildActions() {
  // The window owns the action, but its shortcut works only once the action is added to a widget,
  // here the tool bar or the window itself.
  auto action = [this](const QString& text, const char* name, const QKeySequence& keys) {
    auto* made = new QAction(text, window_);
    made->setObjectName(name);
    made->setShortcut(keys);
    return made;
  };
  record_action_ =
      action(LiveWindow::tr("Record"), "record_action_", QKeySequence(QStringLiteral("Ctrl+R")));
  record_action_->setCheckable(true);
  record_action_->setToolTip(
      LiveWindow::tr("Record the sensor's responses into a log the player plays"));
  pause_action_ = action(LiveWindow::tr("Pause"), "pause_action_", QKeySequence(Qt::Key_Space));
  pause_action_->setCheckable(true);
  pause_action_->setToolTip(LiveWindow::tr("Hold the picture; the sensor and a recording go on"));
  connect_action_ =
      action(LiveWindow::tr("Connect Again"), "connect_action_", QKeySequence(Qt::Key_F5));
  reset_view_action_ = action(LiveWindow::tr("Reset View"), "reset_view_action_",
                              QKeySequence(QStringLiteral("Ctrl+0")));
  quit_action_ = action(LiveWindow::tr("Quit"), "quit_action_", QKeySequence::Quit);
  points_only_action_ =
      action(LiveWindow::tr("Points Only"), "points_only_action_", QKeySequence(Qt::Key_P));
  points_only_action_->setCheckable(true);
  points_only_action_->setToolTip(LiveWindow::tr("Draw the points without the rays to them"));
  longer_persistence_action_ =
      action(LiveWindow::tr("Longer Persistence"), "longer_persistence_action_",
             QKeySequence(Qt::Key_BracketRight));
  shorter_persistence_action_ =
      action(LiveWindow::tr("Shorter Persistence"), "shorter_persistence_action_",
             QKeySequence(Qt::Key_BracketLeft));
  connect_button_->setText(connect_action_->text());

  QToolBar* tools = window_->addToolBar(LiveWindow::tr("Live"));
  tools->setObjectName("tool_bar_");
  tools->setMovable(false);
  for (QAction* each :
       {record_action_, pause_action_, connect_action_, reset_view_action_, points_only_action_}) {
    tools->addAction(each);
  }
  buildPersistenceMenu(tools);
  tools->addAction(quit_action_);

  // toggled also fires when code changes the check mark, so setRecording() and finishRecording()
  // block the action's signals while they uncheck it. Otherwise the unchecking would call
  // setRecording(false) again.
  QObject::connect(record_action_, &QAction::toggled, window_,
                   [this](bool on) { setRecording(on); });
  // While paused_ is set, takeScans() goes on taking scans and discards them, so the picture
  // resumes with current scans, not a backlog.
  QObject::connect(pause_action_, &QAction::toggled, window_, [this](bool on) { paused_ = on; });
  // The key, the button and the retry timer all end in connectSensor(), which returns unless the
  // state is Idle or Waiting, so no second connect starts beside a running one.
  QObject::connect(connect_action_, &QAction::triggered, window_, [this] { connectSensor(); });
  QObject::connect(connect_button_, &QPushButton::clicked, connect_action_, &QAction::trigger);
  QObject::connect(reset_view_action_, &QAction::triggered, view_, &DaxDrawWidget::resetView);
  QObject::connect(quit_action_, &QAction::triggered, window_, &QWidget::close);
  QObject::connect(points_only_action_, &QAction::toggled, window_,
                   [this](bool on) { setPointsOnly(on); });

  // The timers are only wired here. connected() starts the capture and status timers,
  // sensorVanished() stops them, and retryLater() starts the retry timer.
  QObject::connect(&capture_timer_, &QTimer::timeout, window_, [this] { takeScans(); });
  status_timer_.setInterval(kStatusEveryMsec);
  QObject::connect(&status_timer_, &QTimer::timeout, window_, [this] { updateStatus(); });
  QObject::connect(&retry_timer_, &QTimer::timeout, window_, [this] { connectSensor(); });
}

// The persistence as a tool button with its choices, the steps between them on keys of
// their own (which work only on an action the window holds, not one of a hidden menu).
void LiveWindow::pImpl::buildPersistenceMenu(QToolBar* tools) {
  auto* menu = new QMenu(window_);
  persistence_menu_ = menu;
  menu->setObjectName("persistence_menu_");
  // A group is exclusive by default: checking one choice unchecks the one before.
  persistence_group_ = new QActionGroup(window_);
  for (int msec : kPersistences) {
    QAction* choice = menu->addAction(persistenceText(msec));
    choice->setCheckable(true);
    choice->setData(msec);
    choice->setChecked(msec == persistence_msec_);
    persistence_group_->addAction(choice);
  }
  // The group's triggered comes from a user's choice and not from setChecked(), so
  // setPersistence() can move the check mark without being called again.
  QObject::connect(persistence_group_, &QActionGroup::triggered, window_,
                   [this](QAction* choice) { setPersistence(choice->data().toInt()); });
  menu->addSeparator();
  menu->addAction(longer_persistence_action_);
  menu->addAction(shorter_persistence_action_);
  window_->addAction(longer_persistence_action_);
  window_->addAction(shorter_persistence_action_);
  QObject::connect(longer_persistence_action_, &QAction::triggered, window_,
                   [this] { stepPersistence(1); });
  QObject::connect(shorter_persistence_action_, &QAction::triggered, window_,
                   [this] { stepPersistence(-1); });

  QAction* shown = menu->menuAction();
  shown->setObjectName("persistence_action_");
  shown->setToolTip(
      LiveWindow::tr("Keep the scans of the last moments in the picture, the "
                     "older ones lighter"));
  tools->addAction(shown);
  // The tool bar makes the button when the action is added, so it can be looked up only after
  // that.
  if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(shown))) {
    button->setPopupMode(QToolButton::InstantPopup);
  }
  // Comes last, because it needs the menu, the group and both step actions. It brings the view and
  // the menu's text to the initial value.
  setPersistence(persistence_msec_);
}

// The view keeps the scans of the last msec and fades them over the same time, so that
// the newest one stands out; 0 draws as the player does.
void LiveWindow::pImpl::setPersistence(int msec) {
  persistence_msec_ = msec;
  view_->setHistoryMsec(msec);
  view_->setFadeMsec(msec);
  for (QAction* choice : persistence_group_->actions()) {
    // Needed for the step keys, which change the value without a click on a choice.
    if (choice->data().toInt() == msec) choice->setChecked(true);
  }
  persistence_menu_->menuAction()->setText(
      LiveWindow::tr("Persistence: %1").arg(persistenceText(msec)));
  // The step that would leave the list is disabled: the longer one at 5000, the shorter one at 0.
  longer_persistence_action_->setEnabled(msec < *std::prev(std::end(kPersistences)));
  shorter_persistence_action_->setEnabled(msec > kPersistences[0]);
  view_->update();
}

// Steps by places in kPersistences, not by time: from 500 at index 2, one step up gives index 3,
// 1000 ms. A value not in the list counts as index 6, just past the end, and a step of one either
// way then lands on 5000.
void LiveWindow::pImpl::stepPersistence(int steps) {
  const int* at = std::find(std::begin(kPersistences), std::end(kPersistences), persistence_msec_);
  const long index = std::distance(std::begin(kPersistences), at) + steps;
  const long last = static_cast<long>(std::size(kPersistences)) - 1;
  setPersistence(kPersistences[std::clamp(index, 0L, last)]);
}

void LiveWindow::pImpl::setPointsOnly(bool on) {
  view_->setDrawMode(on ? kPointsOnly : kRaysAndPoints);
  // Asks for a paint itself, since takeScans() asks for none while the picture is paused.
  view_->update();
}

// Replaces the picture until connected() turns back to the view. The button and the action follow
// can_connect together, so F5 works just when the button is offered.
void LiveWindow::pImpl::showMessage(const QString& text, bool can_connect) {
  message_->setText(text);
  connect_button_->setVisible(can_connect);
  connect_action_->setEnabled(can_connect);
  pages_->setCurrentIndex(1);
}

// The rate is taken over the time measured since the last call, not the timer's nominal interval:
// 5 scans in 0.5 s read 10.0 scans/s. It counts scans received, so a paused picture does not lower
// it.
void LiveWindow::pImpl::updateStatus() {
  const auto now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - last_status_).count();
  const long received = live_.recorder().scansReceived();
  if (seconds > 0) {
    const double rate = static_cast<double>(received - scans_at_last_status_) / seconds;
    scan_rate_label_->setText(LiveWindow::tr("%1 scans/s").arg(rate, 0, 'f', 1));
  }
  // The next rate starts from here. connected() sets both values anew, so the time a sensor was
  // away does not count.
  scans_at_last_status_ = received;
  last_status_ = now;
  // Also finishes a recording whose recorder has failed.
  showRecordingStatus();
}

void LiveWindow::pImpl::showPosition(bool active, long x_mm, long y_mm) {
  if (!active) {
    position_label_->clear();
    return;
  }
  position_label_->setText(LiveWindow::tr("x %1 mm, y %2 mm").arg(x_mm).arg(y_mm));
}

LiveWindow::LiveWindow(const Options& options, QWidget* parent)
    : QMainWindow(parent), pimpl_(std::make_unique<pImpl>(this, options)) {
  setWindowTitle(tr("Rimo Live - %1").arg(options.device));
  resize(800, 600);
  // Widgets come before actions, which set the connect button's text and connect to the view.
  // Connecting comes last, as it already uses the actions, labels and pages.
  pimpl_->buildWidgets();
  pimpl_->buildActions();
  pimpl_->watchRecorder();
  pimpl_->connectSensor();
}

// The order matters. closing_ keeps a failed recording from opening a message box, though it is
// still reported. The worker is joined before live_ is touched, because it may be connecting or
// ending the sensor on its own thread, so closing waits for that. The recording is finished before
// the sensor ends, while the labels it writes to still exist.
LiveWindow::~LiveWindow() {
  pImpl& self = *pimpl_;
  self.closing_ = true;
  self.capture_timer_.stop();
  self.status_timer_.stop();
  self.retry_timer_.stop();
  self.joinWorker();
  self.finishRecording();
  self.live_.end();
}

// Lends the window's own state, not a copy, so the reference is good only as long as the window
// lives.
LiveWindow::pImpl& liveState(LiveWindow& window) { return *window.pimpl_; }
