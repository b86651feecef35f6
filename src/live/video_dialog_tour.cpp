// VideoDialog: the group tour, which pages a wall display through the channel groups of the shown
// layout at a fixed interval.

#include "live/video_dialog.h"

#include "protocol/dvr_log.h"
#include "ui_Window.h"

#include <QSignalBlocker>

#include <algorithm>

namespace dvr {
namespace {

constexpr int kTourChoices[] = {5, 10, 30, 60}; // seconds offered in the window
constexpr int kDefaultTourSeconds = 10;

} // namespace

// The setup order matters little to the tour itself, but the interval list is filled before its
// handler is connected.
void VideoDialog::wireTour() {
  QComboBox *interval = ui->m_tourInterval;
  for (int seconds : kTourChoices)
    interval->addItem(QString("%1 s").arg(seconds), seconds);
  interval->setCurrentIndex(interval->findData(kDefaultTourSeconds));
  // Each tick arms the next one with a freshly computed wait, so the pace follows m_tour's due
  // time and not a repeating timer.
  m_tourTimer.setSingleShot(true);
  connect(&m_tourTimer, &QTimer::timeout, this, &VideoDialog::tourTick);
  connect(ui->m_tourButton, &QPushButton::toggled, this, [this](bool on) {
    // A toggle that already matches the tour's state does nothing. Releasing the button passes 0,
    // which setTour takes as stop.
    if (on != m_tour.running())
      setTour(on ? ui->m_tourInterval->currentData().toInt() : 0);
  });
  connect(interval, &QComboBox::activated, this, [this] {
    if (m_tour.running()) // a new interval starts counting now
      setTour(ui->m_tourInterval->currentData().toInt());
  });
}

void VideoDialog::setTour(int seconds) {
  const bool wasRunning = m_tour.running();
  if (seconds <= 0) {
    if (!wasRunning)
      return;
    m_tour.stop();
    m_tourTimer.stop();
    dvr_log("tour stopped");
  } else {
    m_tour.start(std::chrono::seconds(seconds), m_tourClock());
    dvr_log("tour every %d s", seconds);
    // An interval from the command line that the list lacks joins it.
    QComboBox *interval = ui->m_tourInterval;
    int index = interval->findData(seconds);
    if (index < 0) {
      interval->addItem(QString("%1 s").arg(seconds), seconds);
      index = interval->count() - 1;
    }
    // This emits no activated signal, which Qt keeps for choices made by the user, so the handler
    // in wireTour does not start the tour a second time.
    interval->setCurrentIndex(index);
    armTourTimer();
  }
  {
    // The button also has to follow a tour set by other means than a click; blocked signals keep
    // that update from emitting toggled.
    const QSignalBlocker quiet(ui->m_tourButton);
    ui->m_tourButton->setChecked(m_tour.running());
  }
  // A mere change of interval is not announced: only a start or a stop is.
  if (wasRunning != m_tour.running())
    emit tourChanged(m_tour.running());
}

void VideoDialog::setTourClock(std::function<GroupTour::Clock::time_point()> clock) {
  m_tourClock = std::move(clock);
}

void VideoDialog::tourTick() {
  if (m_tour.takeDuePage(m_tourClock())) {
    const int next =
        split::nextGroupWithChannels(m_split.splitMode, m_split.groupCount, m_channelCount);
    // When the search comes back to the group already shown, the page stays and only the timer
    // goes on.
    if (next != m_split.groupCount) {
      m_tourPaging = true;
      showGroup(next);
      m_tourPaging = false;
    }
  }
  armTourTimer();
}

void VideoDialog::armTourTimer() {
  if (!m_tour.running() || m_reset)
    return;
  const auto wait = m_tour.untilNextPage(m_tourClock());
  // A page already due gives a wait of 0 or less, raised to 1 ms because QTimer takes no negative
  // interval.
  m_tourTimer.start(std::max<int>(1, static_cast<int>(wait.count())));
}

} // namespace dvr
