#pragma once

#include "media/process_usage.h"
#include "media/stream_stats.h"

#include <string>
#include <vector>

namespace dvr {

// What the whole process has used, for the figures of a measurement.
struct ProcessFigures {
  double seconds = 0;    // length of the measurement
  double cpuSeconds = 0; // user + system time of every thread of the process in that time
  long rssKb = 0;        // resident memory now
};

struct ChannelFigures {
  int channel = 0; // 0..15; printed as labelled (1..16)
  ChannelStatsSnapshot stats;
  int tileWidth = 0; // size of the channel's tile in device pixels; 0 without a window
  int tileHeight = 0;
};

// The statistics file of a window: the process figures, then one line per channel with what the
// picture path did with its frames, from the socket to the screen. Lines of "name: value" words,
// so that scripts read them with awk.
std::string formatStatsReport(const ProcessFigures &process,
                              const std::vector<ChannelFigures> &channels);

} // namespace dvr
