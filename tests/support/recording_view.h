#pragma once

// A window for sessions under test: it records what the session showed and lets a test wait for it.

#include "protocol/session_view.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace dvr::test {

class RecordingView : public SessionView {
public:
  void setStatusText(const std::string &text) override {
    std::lock_guard guard(m_lock);
    m_statuses.push_back(text);
    m_changed.notify_all();
  }
  void setConnectButton(const std::string &title, bool enabled, bool) override {
    std::lock_guard guard(m_lock);
    m_buttonTitle = title;
    m_buttonEnabled = enabled;
  }
  void setSpinnerRunning(bool running) override {
    std::lock_guard guard(m_lock);
    m_spinner = running;
  }
  void setEntryFieldsEnabled(bool enabled) override {
    std::lock_guard guard(m_lock);
    m_fieldsEnabled = enabled;
  }
  void alterEntrySetupButton(bool connected) override {
    std::lock_guard guard(m_lock);
    m_entryShowsSetup = connected;
  }
  TileSink *getView(int) override { return nullptr; }
  int selectedChannel() const override { return 0; }

  // Waits until the status field shows `text` (now or later); false on time-out.
  bool waitForStatus(const std::string &text, std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] {
      for (const auto &s : m_statuses)
        if (s == text) return true;
      return false;
    });
  }
  std::string lastStatus() const {
    std::lock_guard guard(m_lock);
    return m_statuses.empty() ? std::string() : m_statuses.back();
  }
  std::vector<std::string> statuses() const {
    std::lock_guard guard(m_lock);
    return m_statuses;
  }
  std::string buttonTitle() const {
    std::lock_guard guard(m_lock);
    return m_buttonTitle;
  }
  bool fieldsEnabled() const {
    std::lock_guard guard(m_lock);
    return m_fieldsEnabled;
  }
  bool entryShowsSetup() const {
    std::lock_guard guard(m_lock);
    return m_entryShowsSetup;
  }

private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_statuses;
  std::string m_buttonTitle;
  bool m_buttonEnabled = true;
  bool m_spinner = false;
  bool m_fieldsEnabled = false;
  bool m_entryShowsSetup = false;
};

} // namespace dvr::test
