/*
 * Keeps a camera session going by starting it again on a schedule after it ends, until it is
 * refused or the owner goes. The session reports to statusChanged(), which only queues; the keeper
 * thread in run() takes the reports in order, and apply() turns them into m_state and the time of
 * the next try. state() and lastReason() read the results under m_lock.
 */
#include "connections/shared_camera.h"

#include "protocol/dvr_log.h"
#include "protocol/worker_thread.h"

#include <algorithm>

namespace dvr {

bool isCameraRefusal(const std::string &reason) {
  for (const char *code : {"401", "403", "404"}) {
    // The code must stand alone or be followed by a space: "401" and "404 Not Found" match, "4010"
    // does not.
    if (reason.rfind(code, 0) == 0 && (reason.size() == 3 || reason[3] == ' '))
      return true;
  }
  return false;
}

const char *cameraKindName(SharedKind kind) {
  return kind == SharedKind::Connected ? "streaming" : sharedKindName(kind);
}

SharedCamera::SharedCamera(camera::CameraConfig config, SessionView &view)
    : m_name(config.name.empty() ? config.url : config.name),
      m_session(
          std::move(config), view,
          [this](const camera::CameraStatus &status) { statusChanged(status); },
          true) { // its sound too, for a wall's speaker
  m_state.kind = SharedKind::Connecting;
  m_state.text = "Connecting...";
  // A camera is no recorder channel: its pictures carry no "CH-1" label.
  m_session.pipeline().setBurnLabels(false);
  // Started last, because run() uses the session and goes on from the state set above.
  m_thread = std::thread([this] { run(); });
}

SharedCamera::~SharedCamera() {
  {
    std::lock_guard guard(m_lock);
    // Set under the lock, so that the keeper cannot miss the wake between testing m_stopping and
    // going to sleep.
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
  // No try starts any more: the session ends while the queue it reports to is still here.
  m_session.stop();
}

SharedState SharedCamera::state() const {
  std::lock_guard guard(m_lock);
  SharedState s = m_state;
  if (s.kind == SharedKind::Reconnecting && m_nextTry) {
    // Rounded up and never below zero: 1.2 ms left gives 2 ms, and a try that is already due gives
    // 0.
    s.untilRetry = std::max(std::chrono::milliseconds(0),
                            std::chrono::ceil<std::chrono::milliseconds>(
                                *m_nextTry - wall::ReconnectSchedule::steadyNow()));
  }
  return s;
}

std::string SharedCamera::lastReason() const {
  std::lock_guard guard(m_lock);
  return m_lastReason;
}

void SharedCamera::statusChanged(const camera::CameraStatus &status) {
  {
    std::lock_guard guard(m_lock);
    if (m_changes.size() >= kMaxPendingChanges) {
      dvr_log("cameras: %s: status changes pile up; dropping the oldest", m_name.c_str());
      m_changes.pop_front();
    }
    m_changes.push_back(status);
  }
  m_wake.notify_all();
}

void SharedCamera::run() {
  nameThisThread("dvr-cam-keeper");
  m_schedule.start();
  m_session.start();
  std::unique_lock lock(m_lock);
  while (!m_stopping) {
    // Reports go before the retry check, so that a try is decided on what the session last said.
    if (!m_changes.empty()) {
      const camera::CameraStatus status = std::move(m_changes.front());
      m_changes.pop_front();
      apply(status);
      continue;
    }
    if (m_schedule.due()) {
      m_schedule.retryStarted();
      m_retrying = true;
      m_nextTry.reset();
      m_state.kind = SharedKind::Connecting;
      m_state.text = "Connecting...";
      dvr_log("cameras: %s: try %d", m_name.c_str(), m_schedule.failures());
      // Without the lock: the start tells the status function of its Connecting at once.
      lock.unlock();
      m_session.start();
      lock.lock();
      // Back to the top, since a stop or a report may have come while the lock was free and its
      // wake found nobody waiting.
      continue;
    }
    if (const auto next = m_schedule.nextAttempt())
      m_wake.wait_until(lock, *next);
    else
      m_wake.wait(lock);
  }
}

void SharedCamera::apply(const camera::CameraStatus &status) {
  switch (status.phase) {
  case camera::CameraPhase::Idle:
    return; // the keeper's own stop, at the end
  case camera::CameraPhase::Connecting:
    m_streamed = false;
    if (m_state.kind != SharedKind::Reconnecting) {
      m_state.kind = SharedKind::Connecting;
      m_state.text = "Connecting...";
    }
    return;
  case camera::CameraPhase::Streaming:
    // run() sets m_retrying when it starts a retry, and failed tries leave it set: three failures
    // and then a stream add 1 to reconnects, not 3.
    if (m_retrying) {
      ++m_state.reconnects;
      dvr_log("cameras: %s: back after %d failures", m_name.c_str(), m_schedule.failures());
    }
    m_retrying = false;
    m_streamed = true;
    m_schedule.connected();
    m_state.kind = SharedKind::Connected;
    m_state.text = "Streaming";
    m_state.failures = 0;
    return;
  case camera::CameraPhase::Ended:
    break;
  }
  m_lastReason = status.reason;
  if (isCameraRefusal(status.reason)) {
    m_schedule.refused();
    m_retrying = false;
    m_nextTry.reset();
    m_state.kind = SharedKind::Refused;
    m_state.text = status.reason;
    dvr_log("cameras: %s: refused (%s); no more tries", m_name.c_str(), status.reason.c_str());
    return;
  }
  m_schedule.failed();
  // Copied under m_lock for state(), which does not touch the schedule the keeper works with.
  m_nextTry = m_schedule.nextAttempt();
  m_state.failures = m_schedule.failures();
  // Streaming and then Ended gives "Disconnected"; Connecting and then Ended, with no stream
  // between, gives "Connection Failed".
  m_state.text = m_streamed ? "Disconnected" : "Connection Failed";
  m_streamed = false;
  // With no further attempt planned there is nothing to count down to, so the state rests at Idle.
  if (!m_nextTry) {
    m_state.kind = SharedKind::Idle;
    return;
  }
  m_state.kind = SharedKind::Reconnecting;
  dvr_log("cameras: %s: %s; next try in %d s", m_name.c_str(), status.reason.c_str(),
          m_schedule.secondsLeft());
}

} // namespace dvr
