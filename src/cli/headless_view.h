#pragma once

// The window of a dvr-cli command, live or playback: it hands each channel's pictures to the tile
// set for it, and keeps the transport label and the recorded-days replies. The connection's state
// is read from the session itself.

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

class HeadlessView : public PlaybackView {
public:
  TileSink *getView(int channel) override;
  int selectedChannel() const override { return 0; }
  void setSpeedLabel(const std::string &label) override;
  void setTransportButtons(bool, bool) override {}
  void onLogDate(int32_t dayMask) override;

  // The tile a channel's pictures go to (set before the session starts).
  void setTile(int channel, TileSink *tile) { m_tiles.at(static_cast<size_t>(channel)) = tile; }
  std::string speedLabel() const;
  // Waits up to `timeout` for a recorded-days reply after the last call of forgetDayMask.
  std::optional<int32_t> waitForDayMask(std::chrono::milliseconds timeout);
  void forgetDayMask();

private:
  std::array<TileSink *, 16> m_tiles{};
  mutable std::mutex m_lock; // guards the fields below
  std::condition_variable m_dayMaskArrived;
  std::string m_label = "Stopped";
  std::optional<int32_t> m_dayMask;
};

// A tile without a window: it only notes that pictures arrive. Nobody looks at them, so the
// picture path converts none for it (the figures are those of receiving and decoding).
class DiscardingTile : public TileSink {
public:
  void setImage(const QImage &) override {}
  void showLogo() override {}
  double tileWidth() const override { return 0; }
  PictureRequest pictureRequest() const override { return {0, 0, QImage::Format_RGB32, 1}; }
  bool wantsImages() const override { return false; }
};

// A discarding tile for every channel of a view, set into it: the window of a command that only
// counts pictures or needs none. Lives as long as the view's session.
class DiscardingTiles {
public:
  explicit DiscardingTiles(HeadlessView &view) {
    for (size_t ch = 0; ch < m_tiles.size(); ++ch)
      view.setTile(static_cast<int>(ch), &m_tiles[ch]);
  }

private:
  std::array<DiscardingTile, 16> m_tiles;
};

} // namespace dvr::cli
