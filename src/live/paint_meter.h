#pragma once

// What a person watching a tile sees of its channel: the new pictures painted, the longest time
// between two of them and how old each was when painted. Kept by the tile on the UI thread, read
// there by whatever reports a window's figures (the wall's statistics file).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace dvr {

class PaintMeter {
public:
  struct Figures {
    uint64_t pictures = 0;
    int64_t longestGapNs = 0; // between two new pictures painted, since the restart
    int64_t latencyP50Ns = 0; // from the frame's arrival to its paint, over the recent pictures
    int64_t latencyP99Ns = 0;
  };

  // A new picture reached the screen at nowNs, latencyNs after its frame arrived.
  void painted(int64_t nowNs, int64_t latencyNs) {
    ++m_pictures;
    if (m_lastNs != 0)
      m_longestGapNs = std::max(m_longestGapNs, nowNs - m_lastNs);
    m_lastNs = nowNs;
    m_latencies[m_next] = latencyNs;
    m_next = (m_next + 1) % m_latencies.size();
    m_filled = std::min(m_filled + 1, m_latencies.size());
  }

  // Counts from zero again from nowNs (the gap runs from there too, so a cell that paints
  // nothing after a restart shows a growing gap).
  void restart(int64_t nowNs) {
    m_pictures = 0;
    m_longestGapNs = 0;
    m_lastNs = nowNs;
    m_filled = 0;
    m_next = 0;
  }

  // The figures at nowNs: a gap still open counts as long as it has lasted.
  Figures figures(int64_t nowNs) const {
    Figures f;
    f.pictures = m_pictures;
    f.longestGapNs = std::max(m_longestGapNs, m_lastNs != 0 ? nowNs - m_lastNs : 0);
    if (m_filled > 0) {
      std::array<int64_t, kKept> sorted{};
      std::copy_n(m_latencies.begin(), m_filled, sorted.begin());
      std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(m_filled));
      f.latencyP50Ns = sorted[m_filled / 2];
      f.latencyP99Ns = sorted[std::min(m_filled - 1, m_filled * 99 / 100)];
    }
    return f;
  }

private:
  static constexpr size_t kKept = 1024; // the latest pictures' latencies (half a minute at 30/s)
  uint64_t m_pictures = 0;
  int64_t m_longestGapNs = 0;
  int64_t m_lastNs = 0;
  std::array<int64_t, kKept> m_latencies{};
  size_t m_next = 0;
  size_t m_filled = 0;
};

} // namespace dvr
