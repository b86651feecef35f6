#include "connections/shared_keeper.h"

#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"
#include "protocol/worker_thread.h"

#include <algorithm>

namespace dvr {

SharedKeeper::SharedKeeper(RecorderSession &recorder, std::string name)
    : m_recorder(recorder), m_name(std::move(name)) {
  m_state.kind = SharedKind::Connecting;
  m_state.text = "Connecting...";
  // Watching before the first start, so that no change of that session is missed.
  m_recorder.addStatusObserver(this);
  m_thread = std::thread([this] { run(); });
}

SharedKeeper::~SharedKeeper() {
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
  m_recorder.removeStatusObserver(this);
}

SharedState SharedKeeper::state() const {
  std::lock_guard guard(m_lock);
  SharedState s = m_state;
  if (s.kind == SharedKind::Reconnecting && m_nextTry) {
    s.untilRetry = std::max(std::chrono::milliseconds(0),
                            std::chrono::ceil<std::chrono::milliseconds>(
                                *m_nextTry - wall::ReconnectSchedule::steadyNow()));
  }
  return s;
}

void SharedKeeper::sessionStatusChanged(const SessionStatus &status) {
  {
    std::lock_guard guard(m_lock);
    if (m_changes.size() >= kMaxPendingChanges) {
      dvr_log("hub: %s: status changes pile up; dropping the oldest", m_name.c_str());
      m_changes.pop_front();
    }
    m_changes.push_back(status);
  }
  m_wake.notify_all();
}

void SharedKeeper::run() {
  nameThisThread("dvr-hub-keeper");
  m_schedule.start();
  m_recorder.startTcpCommThread();
  std::unique_lock lock(m_lock);
  while (!m_stopping) {
    if (!m_changes.empty()) {
      const SessionStatus status = std::move(m_changes.front());
      m_changes.pop_front();
      apply(status);
      continue;
    }
    if (m_schedule.due()) {
      m_schedule.retryStarted();
      m_retrying = true;
      m_nextTry.reset();
      m_state.kind = SharedKind::Connecting;
      dvr_log("hub: %s: try %d", m_name.c_str(), m_schedule.failures());
      // Without the lock: the start tells the observer of its Connecting at once.
      lock.unlock();
      m_recorder.startTcpCommThread();
      lock.lock();
      continue;
    }
    if (const auto next = m_schedule.nextAttempt())
      m_wake.wait_until(lock, *next);
    else
      m_wake.wait(lock);
  }
}

void SharedKeeper::apply(const SessionStatus &status) {
  m_state.text = status.text;
  if (status.connected()) {
    if (m_retrying) {
      ++m_state.reconnects;
      dvr_log("hub: %s: back after %d failures", m_name.c_str(), m_schedule.failures());
    }
    m_retrying = false;
    m_schedule.connected();
    m_state.kind = SharedKind::Connected;
    m_state.failures = 0;
    m_state.channelCount = m_recorder.channelCount(); // the login reply is in before Connected
    return;
  }
  if (status.state != SessionState::Idle) {
    // Connecting, or tearing down on the way to an end that follows.
    if (m_state.kind != SharedKind::Connected)
      m_state.kind = SharedKind::Connecting;
    return;
  }
  switch (status.end) {
  case SessionEnd::None:
    return;
  case SessionEnd::Refused:
    m_schedule.refused();
    m_retrying = false;
    m_nextTry.reset();
    m_state.kind = SharedKind::Refused;
    dvr_log("hub: %s: refused (%s); no more tries", m_name.c_str(), status.text.c_str());
    return;
  case SessionEnd::Stopped:
    // A holder stopped the session on purpose: nothing to come back from.
    m_schedule.stop();
    m_retrying = false;
    m_nextTry.reset();
    m_state.kind = SharedKind::Idle;
    return;
  case SessionEnd::Failed:
  case SessionEnd::Lost:
    // A wall has no Connect button: a recorder that is away when the wall opens is tried again
    // as well as one that goes away later.
    m_schedule.failed();
    m_nextTry = m_schedule.nextAttempt();
    m_state.failures = m_schedule.failures();
    if (!m_nextTry) {
      // A holder had stopped it before someone started it again: that one is not retried.
      m_state.kind = SharedKind::Idle;
      return;
    }
    m_state.kind = SharedKind::Reconnecting;
    dvr_log("hub: %s: %s; next try in %d s", m_name.c_str(), status.text.c_str(),
            m_schedule.secondsLeft());
    return;
  }
}

} // namespace dvr
