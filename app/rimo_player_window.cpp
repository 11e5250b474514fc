#include "app/rimo_player_window.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>

#include "rimo_player_window_p.h"

namespace {

const char kOrganisation[] = "Velmar LTD.";
const char kApplication[] = "Rimo Player";
const char kGeometryKey[] = "geometry";
const char kFilePathKey[] = "file_path";

// The settings file in UTF-8, as Qt 6 always reads and writes it. Qt 5 by default writes
// other characters than ASCII as escapes, which Qt 6 reads, but reads raw bytes as
// Latin-1, so a path with such characters stored by a Qt 6 build would come back
// garbled. Escapes still read as before.
void readAndWriteUtf8(QSettings& settings) {
#if QT_VERSION_MAJOR < 6
  settings.setIniCodec("UTF-8");
#else
  Q_UNUSED(settings);
#endif
}

}  // namespace

RimoPlayerWindow::RimoPlayerWindow()
    : QMainWindow(nullptr, Qt::WindowFlags()), pimpl_(std::make_unique<pImpl>(this)) {
  setupUi(this);

  dummy_label_->hide();
  main_layout_->addWidget(&pimpl_->draw_widget_);

  connect(path_button_, SIGNAL(clicked()), this, SLOT(pathPressed()));
  connect(reload_button_, SIGNAL(clicked()), this, SLOT(reloadPressed()));
  connect(next_button_, SIGNAL(clicked()), this, SLOT(nextPressed()));
  connect(continuous_button_, SIGNAL(clicked()), this, SLOT(continuousPressed()));
  connect(&pimpl_->timer_, SIGNAL(timeout()), this, SLOT(timerTimeout()));
  connect(action_about_, SIGNAL(triggered()), this, SLOT(aboutApplication()));
  connect(action_quit_, SIGNAL(triggered()), this, SLOT(close()));
  // The menu's Load does what the "..." button does: choose a log and play it.
  connect(action_load_, SIGNAL(triggered()), this, SLOT(pathPressed()));

  auto* reload_shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
  reload_shortcut->setContext(Qt::WindowShortcut);
  connect(reload_shortcut, SIGNAL(activated()), this, SLOT(reloadPressed()));

  QSettings settings(kOrganisation, kApplication);
  readAndWriteUtf8(settings);
  restoreGeometry(settings.value(kGeometryKey).toByteArray());
  path_edit_->setText(settings.value(kFilePathKey, QString()).toString());

  pimpl_->load();
}

RimoPlayerWindow::~RimoPlayerWindow() {
  {
    QSettings settings(kOrganisation, kApplication);
    readAndWriteUtf8(settings);
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kFilePathKey, path_edit_->text());
  }
  // The view lives in the engine: it goes before the base deletes the form's widgets.
  pimpl_.reset();
}

void RimoPlayerWindow::aboutApplication() {
  QMessageBox::about(this, tr("About Rimo Player"),
                     tr("<h2>Rimo Player ($Rev: 311 $)</h2>"
                        "<p>Demo Application for DAX sensor</p>"
                        "<p>Report bugs to &lt;bugs@rimo-player.invalid&gt;</p>"));
}

void RimoPlayerWindow::pathPressed() {
  const QString path =
      QFileDialog::getOpenFileName(this, tr("RIMO Log file"), ".", tr("Log files (*.txt *.log)"));
  if (path.isEmpty()) return;
  path_edit_->setText(path);
  pimpl_->load();
}

void RimoPlayerWindow::reloadPressed() { pimpl_->load(); }

void RimoPlayerWindow::nextPressed() {
  pimpl_->timer_.stop();
  if (pimpl_->speed_ > 0) --pimpl_->speed_;
  pimpl_->nextData();
}

void RimoPlayerWindow::continuousPressed() {
  ++pimpl_->speed_;
  pimpl_->advanceAndSchedule();
}

void RimoPlayerWindow::timerTimeout() { pimpl_->advanceAndSchedule(); }

RimoPlayerWindow::pImpl& playbackEngine(RimoPlayerWindow& window) { return *window.pimpl_; }
