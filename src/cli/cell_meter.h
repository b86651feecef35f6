#pragma once

// A wall cell without a window: it counts the pictures its channel hands it and the longest gap
// between two of them, which is what a person watching the cell would notice.

#include "media/tile_sink.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace dvr::cli {

struct CellFigures {
  uint64_t pictures = 0;
  uint64_t picturesAfterMark = 0; // since markReconnected(), or 0 before it
  std::chrono::milliseconds longestGap{0};
};

class CellMeter final : public TileSink {
public:
  // Pictures at their own size, in the format a painter copies fastest, as dvr-cli stats takes
  // them.
  PictureRequest pictureRequest() const override { return {0, 0, QImage::Format_RGB32, 1}; }
  double tileWidth() const override { return 0; }
  void showLogo() override {}
  void setImage(const QImage &) override;

  // The cell's recorder came back: pictures from now on are counted apart as well.
  void markReconnected();
  CellFigures figures() const;

private:
  using Clock = std::chrono::steady_clock;

  mutable std::mutex
      m_lock; // guards the fields below (pictures come on the picture path's threads)
  CellFigures m_figures;
  std::optional<Clock::time_point> m_last;
  bool m_marked = false;
};

} // namespace dvr::cli
