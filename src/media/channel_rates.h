#pragma once

#include "media/stream_stats.h"

#include <string>
#include <vector>

namespace dvr {

// What a channel did between two snapshots of its figures, per second: the statistics overlay of
// a tile shows these.
struct ChannelRates {
  double receivedFps = 0; // frames assembled from the network
  double shownFps = 0;    // pictures put on screen (handed to the tile where nothing paints)
  double kbitPerSecond = 0;
  int width = 0; // the last decoded picture
  int height = 0;
  uint64_t dropped = 0;  // since the figures started: lost, flushed or refused frames
  uint64_t skipped = 0;  // left undecoded or replaced unseen because the screen fell behind
  double latencyMs = 0;  // median, socket to screen (or to the tile where nothing paints)
  bool measured = false; // false until two snapshots a positive time apart were given
  bool keyFramesOnly = false; // decoded at its key frames only now, under load
};

// Rates between `before` and `after`, taken `seconds` apart. Figures started again from zero in
// between (a counter went back) count from zero.
ChannelRates ratesBetween(const ChannelStatsSnapshot &before, const ChannelStatsSnapshot &after,
                          double seconds);

// The overlay's lines, e.g. "704x480", "in 10.0 fps  shown 10.0 fps", "1024 kbit/s",
// "dropped 0  skipped 0", "latency 42 ms".
std::vector<std::string> ratesLines(const ChannelRates &rates);

} // namespace dvr
