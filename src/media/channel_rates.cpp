/*
 * Turns two snapshots of a channel's counters into rates, and those into text lines.
 * ratesBetween() divides counter differences by the elapsed time, while sizes, drop totals and
 * latency come from the later snapshot alone. Its measured flag tells ratesLines() whether the
 * rates mean anything yet.
 */
#include "media/channel_rates.h"

#include <cstdio>

namespace dvr {

namespace {

// Keeps the unsigned subtraction from wrapping after a restart: 100 to 130 gives 30, but 500 to 20
// gives 20.
uint64_t since(uint64_t before, uint64_t after) { return after >= before ? after - before : after; }

} // namespace

ChannelRates ratesBetween(const ChannelStatsSnapshot &before, const ChannelStatsSnapshot &after,
                          double seconds) {
  ChannelRates r;
  r.width = after.width;
  r.height = after.height;
  r.keyFramesOnly = after.keyFramesOnly;
  r.dropped = after.droppedGap + after.droppedOverflow + after.droppedGate + after.droppedTooLong +
              after.droppedMalformed;
  r.skipped = after.framesSkipped + after.framesNotPainted;
  // A window paints what it is handed; a tool without a screen only hands pictures over.
  const bool painting = after.paintLatencySamples > 0 || after.framesPainted > 0;
  r.latencyMs = painting ? after.paintLatencyMedianMs : after.latencyMedianMs;
  // Written as a negation so that NaN is caught along with zero and negative times; sizes, totals
  // and latency are already filled in.
  if (!(seconds > 0)) {
    return r;
  }
  r.measured = true;
  const auto perSecond = [&](uint64_t frames) { return static_cast<double>(frames) / seconds; };
  r.receivedFps = perSecond(since(before.framesReceived, after.framesReceived));
  r.shownFps = perSecond(painting ? since(before.framesPainted, after.framesPainted)
                                  : since(before.framesRendered, after.framesRendered));
  // Bytes to kilobits: 256000 bytes in 2 seconds are 128000 per second, times 8 / 1000 is 1024.
  r.kbitPerSecond = perSecond(since(before.bytesReceived, after.bytesReceived)) * 8 / 1000;
  return r;
}

std::vector<std::string> ratesLines(const ChannelRates &rates) {
  char line[96];
  std::vector<std::string> out;
  std::snprintf(line, sizeof line, "%dx%d", rates.width, rates.height);
  // The string copies the text, so the next snprintf can reuse the buffer.
  out.emplace_back(line);
  if (!rates.measured) {
    out.emplace_back("measuring...");
    return out;
  }
  std::snprintf(line, sizeof line, "in %.1f fps  shown %.1f fps", rates.receivedFps,
                rates.shownFps);
  out.emplace_back(line);
  std::snprintf(line, sizeof line, "%.0f kbit/s", rates.kbitPerSecond);
  out.emplace_back(line);
  std::snprintf(line, sizeof line, "dropped %llu  skipped %llu",
                static_cast<unsigned long long>(rates.dropped),
                static_cast<unsigned long long>(rates.skipped));
  out.emplace_back(line);
  std::snprintf(line, sizeof line, "latency %.0f ms", rates.latencyMs);
  out.emplace_back(line);
  if (rates.keyFramesOnly)
    out.emplace_back("I-frames only");
  return out;
}

} // namespace dvr
