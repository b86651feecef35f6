#pragma once

// A window for sessions under test: it records the statuses the session went through and lets a
// test wait for them. It has no tiles.

#include "protocol/session_state.h"
#include "protocol/session_view.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace dvr::test {

class RecordingView : public SessionView, public SessionObserver {
public:
  TileSink *getView(int) override { return nullptr; }
  int selectedChannel() const override { return 0; }

  void sessionStatusChanged(const SessionStatus &status) override {
    std::lock_guard guard(m_lock);
    m_history.push_back(status);
    m_changed.notify_all();
  }

  // Waits until the session's status text has been `text` (now or before); false on time-out.
  bool waitForStatus(const std::string &text, std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] {
      for (const auto &s : m_history)
        if (s.text == text)
          return true;
      return false;
    });
  }
  std::string lastStatus() const {
    std::lock_guard guard(m_lock);
    return m_history.empty() ? std::string() : m_history.back().text;
  }
  // The status texts, one per change of text.
  std::vector<std::string> statuses() const {
    std::lock_guard guard(m_lock);
    std::vector<std::string> texts;
    for (const auto &s : m_history)
      if (texts.empty() || texts.back() != s.text)
        texts.push_back(s.text);
    return texts;
  }
  std::vector<SessionStatus> history() const {
    std::lock_guard guard(m_lock);
    return m_history;
  }

private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<SessionStatus> m_history;
};

} // namespace dvr::test
