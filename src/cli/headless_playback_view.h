#pragma once

// A playback window for the command line: it keeps the status text, the transport label and the
// recorded-days replies, and hands each channel's pictures to the tile set for it.

#include "media/tile_sink.h"
#include "playback_core/playback_view.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace dvr::cli {

class HeadlessPlaybackView : public PlaybackView {
public:
  void setStatusText(const std::string &text) override;
  void setConnectButton(const std::string &, bool, bool) override {}
  void setSpinnerRunning(bool) override {}
  void setEntryFieldsEnabled(bool) override {}
  void alterEntrySetupButton(bool) override {}
  TileSink *getView(int channel) override;
  int selectedChannel() const override { return 0; }

  void setSpeedLabel(const std::string &label) override;
  void setTransportButtons(bool, bool) override {}
  void searchSessionConnected() override {}
  void onLogDate(int32_t dayMask) override;

  void setTile(int channel, TileSink *tile) { m_tiles.at(static_cast<size_t>(channel)) = tile; }
  std::string lastStatus() const;
  std::string speedLabel() const;
  // Waits up to `timeout` for a recorded-days reply after the last call of forgetDayMask.
  std::optional<int32_t> waitForDayMask(std::chrono::milliseconds timeout);
  void forgetDayMask();

private:
  std::array<TileSink *, 16> m_tiles{};
  mutable std::mutex m_lock; // guards the fields below
  std::condition_variable m_dayMaskArrived;
  std::string m_status = "Not Connected";
  std::string m_label = "Stopped";
  std::optional<int32_t> m_dayMask;
};

} // namespace dvr::cli
