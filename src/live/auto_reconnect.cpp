/*
 * Drives a window's retries from two inputs, the session's statuses and a 250 ms timer, which meet
 * in the schedule's state. An end worth retrying is reported to the schedule, and if that leaves
 * it waiting the timer runs; its ticks publish the countdown until the try is due, then stop the
 * timer and call the retry function. The outcome comes back as a later status.
 */
#include "live/auto_reconnect.h"

#include "protocol/dvr_log.h"

namespace dvr {

using State = wall::ReconnectSchedule::State;

AutoReconnect::AutoReconnect(Retry retry, QObject *parent, wall::ReconnectSchedule::Clock now,
                             wall::ReconnectSchedule::Random random)
    : QObject(parent), m_retry(std::move(retry)), m_schedule(std::move(now), std::move(random)) {
  // A quarter of a second: the countdown's whole seconds change on time and a due retry starts
  // at most that late.
  m_timer.setInterval(250);
  connect(&m_timer, &QTimer::timeout, this, &AutoReconnect::tick);
}

void AutoReconnect::setEnabled(bool on) {
  m_enabled = on;
  // A retry already under way is left alone; if it fails, statusChanged() finds m_enabled false
  // and ends there.
  if (!on && waiting()) {
    endRetries();
    emit countdownChanged(QString());
  }
}

void AutoReconnect::userConnected() {
  m_schedule.start();
  m_retrying = false;
  m_timer.stop();
  m_shownText.clear();
}

void AutoReconnect::userStopped() { endRetries(); }

void AutoReconnect::endRetries() {
  m_schedule.stop();
  m_retrying = false;
  m_timer.stop();
  m_shownText.clear();
}

void AutoReconnect::statusChanged(const SessionStatus &status) {
  if (status.connected()) {
    m_schedule.connected();
    return;
  }
  if (status.state != SessionState::Idle || status.end == SessionEnd::None)
    return;
  switch (status.end) {
  case SessionEnd::Refused:
    m_schedule.refused();
    m_retrying = false;
    m_timer.stop();
    return;
  case SessionEnd::Stopped:
    endRetries();
    return;
  case SessionEnd::Failed:
    // A Connect that never got through is the user's to try again (a typo in the address).
    if (!m_retrying) {
      endRetries();
      return;
    }
    break;
  case SessionEnd::Lost:
  case SessionEnd::None:
    break;
  }
  if (!m_enabled) {
    endRetries();
    return;
  }
  m_endText = status.text;
  m_schedule.failed();
  // The schedule may decline to wait, and then no countdown starts.
  if (!waiting())
    return;
  dvr_log("reconnect : %s, next try in %d s", m_endText.c_str(), m_schedule.secondsLeft());
  m_timer.start();
  // Shows the first countdown text now instead of 250 ms later.
  tick();
}

QString AutoReconnect::countdownText() const {
  if (!waiting())
    return QString();
  return QString::fromStdString(wall::reconnectCountdownText(m_endText, m_schedule.timeLeft()));
}

void AutoReconnect::tick() {
  if (!waiting()) {
    m_timer.stop();
    return;
  }
  if (m_schedule.due()) {
    m_timer.stop();
    m_shownText.clear();
    m_schedule.retryStarted();
    // Set before the callback, so that a failure reported from inside it already counts as a
    // retry's.
    m_retrying = true;
    dvr_log("reconnect : try %d", m_schedule.failures());
    m_retry();
    return;
  }
  const QString text = countdownText();
  if (text != m_shownText) {
    m_shownText = text;
    emit countdownChanged(text);
  }
}

} // namespace dvr
