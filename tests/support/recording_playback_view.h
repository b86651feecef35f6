#pragma once

// A playback window for sessions under test: it records the transport label, the buttons, the
// calendar calls and everything a live window records.

#include "playback_core/playback_view.h"
#include "support/recording_view.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dvr::test {

class RecordingPlaybackView : public PlaybackView {
public:
  // SessionView: as the live test window.
  void setStatusText(const std::string &text) override { m_live.setStatusText(text); }
  void setConnectButton(const std::string &title, bool enabled, bool highlighted) override {
    m_live.setConnectButton(title, enabled, highlighted);
  }
  void setSpinnerRunning(bool running) override { m_live.setSpinnerRunning(running); }
  void setEntryFieldsEnabled(bool enabled) override { m_live.setEntryFieldsEnabled(enabled); }
  void alterEntrySetupButton(bool connected) override { m_live.alterEntrySetupButton(connected); }
  TileSink *getView(int channel) override {
    return channel >= 0 && channel < 16 ? m_tiles[static_cast<size_t>(channel)] : nullptr;
  }
  int selectedChannel() const override { return 0; }

  // PlaybackView
  void setSpeedLabel(const std::string &label) override {
    std::lock_guard guard(m_lock);
    m_labels.push_back(label);
  }
  void setTransportButtons(bool rewindAndFastForward, bool frameSteps) override {
    std::lock_guard guard(m_lock);
    m_rewindAndFastForward = rewindAndFastForward;
    m_frameSteps = frameSteps;
  }
  void searchSessionConnected() override { m_connectedCalls.fetch_add(1); }
  void onLogDate(int32_t dayMask) override {
    std::lock_guard guard(m_lock);
    m_dayMasks.push_back(dayMask);
  }

  void setTile(int channel, TileSink *tile) { m_tiles.at(static_cast<size_t>(channel)) = tile; }
  RecordingView &live() { return m_live; }
  bool waitForStatus(const std::string &text, std::chrono::milliseconds timeout) {
    return m_live.waitForStatus(text, timeout);
  }
  std::string lastStatus() const { return m_live.lastStatus(); }
  std::vector<std::string> labels() const {
    std::lock_guard guard(m_lock);
    return m_labels;
  }
  std::string label() const {
    std::lock_guard guard(m_lock);
    return m_labels.empty() ? std::string() : m_labels.back();
  }
  bool rewindAndFastForward() const {
    std::lock_guard guard(m_lock);
    return m_rewindAndFastForward;
  }
  bool frameSteps() const {
    std::lock_guard guard(m_lock);
    return m_frameSteps;
  }
  std::vector<int32_t> dayMasks() const {
    std::lock_guard guard(m_lock);
    return m_dayMasks;
  }
  int connectedCalls() const { return m_connectedCalls.load(); }

private:
  RecordingView m_live;
  std::array<TileSink *, 16> m_tiles{};
  mutable std::mutex m_lock; // guards the fields below
  std::vector<std::string> m_labels;
  bool m_rewindAndFastForward = false;
  bool m_frameSteps = false;
  std::vector<int32_t> m_dayMasks;
  std::atomic<int> m_connectedCalls{0};
};

} // namespace dvr::test
