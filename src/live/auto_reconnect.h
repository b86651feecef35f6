#pragma once

#include "protocol/session_state.h"
#include "wall/reconnect_schedule.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>

namespace dvr {

// Tries a window's lost connection again by itself: after a connected session is lost, or a retry
// fails, the next attempt follows the back-off schedule (1, 2, 4, 8, 16, then every 30 s, with
// jitter) and the window shows the end text with a countdown ("Disconnected - reconnecting in
// 4 s"). A first Connect that never got through is the user's to retry; a refusal (a wrong
// password, another make of recorder) and the user's Disconnect end the retries. UI thread only.
class AutoReconnect final : public QObject {
  Q_OBJECT

public:
  // `retry` starts the next attempt with the inputs of the last Connect.
  using Retry = std::function<void()>;
  explicit AutoReconnect(
      Retry retry, QObject *parent = nullptr,
      wall::ReconnectSchedule::Clock now = wall::ReconnectSchedule::steadyNow,
      wall::ReconnectSchedule::Random random = wall::ReconnectSchedule::defaultRandom());

  // The preference (on by default). Turning it off ends a countdown that runs.
  void setEnabled(bool on);
  bool enabled() const { return m_enabled; }

  // The user pressed Connect: a new flow, nothing retried yet.
  void userConnected();
  // The user pressed Disconnect (also during a countdown): no more retries.
  void userStopped();
  // Each status the window shows, in order.
  void statusChanged(const SessionStatus &status);

  // A retry waits for its time.
  bool waiting() const { return m_schedule.state() == wall::ReconnectSchedule::State::Waiting; }
  // The session now being made or running came from a retry, not from the user's Connect.
  bool retrying() const { return m_retrying; }
  // While waiting: the end text with the countdown; else empty.
  QString countdownText() const;

  // One step of the countdown: starts the retry when it is due, else tells the new text. The
  // timer calls it; tests with their own clock call it directly.
  void tick();

signals:
  // While waiting, each time the text changes (at least every second).
  void countdownChanged(const QString &text);

private:
  void endRetries();

  Retry m_retry;
  wall::ReconnectSchedule m_schedule;
  QTimer m_timer;
  bool m_enabled = true;
  bool m_retrying = false;
  std::string m_endText; // the text of the end being retried ("Disconnected", ...)
  QString m_shownText;
};

} // namespace dvr
