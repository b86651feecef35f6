/*
 * Stands in for a playback window: calls from the session are stored, and a test reads them back
 * as copies. Statuses are passed on to an inner RecordingView, which has its own lock and does the
 * waiting, while labels, buttons and day masks are kept here under m_lock. Tiles come from the
 * test through setTile and are handed out by getView.
 */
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

class RecordingPlaybackView : public PlaybackView, public SessionObserver {
public:
  // The session's status: as the live test window.
  void sessionStatusChanged(const SessionStatus &status) override {
    m_live.sessionStatusChanged(status);
  }
  TileSink *getView(int channel) override {
    // A channel outside 0 to 15, or one whose tile was never set, gives null.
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
  void onLogDate(int32_t dayMask) override {
    std::lock_guard guard(m_lock);
    m_dayMasks.push_back(dayMask);
  }

  // The tile stays the caller's and must outlive its use here. m_lock does not cover m_tiles, so
  // set tiles before another thread can call getView. A channel outside the array throws
  // std::out_of_range.
  void setTile(int channel, TileSink *tile) { m_tiles.at(static_cast<size_t>(channel)) = tile; }
  RecordingView &live() { return m_live; }
  bool waitForStatus(const std::string &text, std::chrono::milliseconds timeout) {
    // A status that has already come and gone counts too, since the inner view searches its whole
    // history.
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
  // How often the session became connected.
  int connectedCalls() const {
    // Counts only the steps from not connected to connected: yes, yes, no, yes gives 2.
    int entered = 0;
    bool connected = false;
    for (const SessionStatus &s : m_live.history()) {
      if (s.connected() && !connected)
        ++entered;
      connected = s.connected();
    }
    return entered;
  }

private:
  RecordingView m_live;
  std::array<TileSink *, 16> m_tiles{};
  mutable std::mutex m_lock; // guards the fields below
  std::vector<std::string> m_labels;
  bool m_rewindAndFastForward = false;
  bool m_frameSteps = false;
  std::vector<int32_t> m_dayMasks;
};

} // namespace dvr::test
