/*
 * Builds the report as text in memory, formatting each line into one reused buffer and appending
 * it to the result. With no channels, only the three process lines come out.
 */
#include "media/stats_report.h"

#include <cstdio>

namespace dvr {

std::string formatStatsReport(const ProcessFigures &process,
                              const std::vector<ChannelFigures> &channels) {
  std::string out;
  // snprintf cuts a line that does not fit, and its closing newline would go first, so leave room
  // when adding fields.
  char line[640];
  std::snprintf(line, sizeof line, "seconds: %.2f\ncpu_seconds: %.3f\nrss_kb: %ld\n",
                process.seconds, process.cpuSeconds, process.rssKb);
  out += line;
  for (const ChannelFigures &c : channels) {
    const ChannelStatsSnapshot &s = c.stats;
    // The cast matches %llu on platforms where uint64_t is a different type, such as unsigned
    // long.
    const auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    // The latency words print the paint latencies, and the handover words print the plain latency
    // fields. Arguments must keep the order of the format.
    std::snprintf(line, sizeof line,
                  "channel: %d frames_received: %llu frames_decoded: %llu frames_rendered: %llu "
                  "frames_painted: %llu frames_not_painted: %llu dropped_gap: %llu "
                  "dropped_overflow: %llu dropped_gate: %llu dropped_too_long: %llu "
                  "frames_skipped: %llu size: %dx%d tile: %dx%d "
                  "latency_p50_ms: %.2f latency_p99_ms: %.2f handover_p50_ms: %.2f "
                  "handover_p99_ms: %.2f\n",
                  c.channel + 1, n(s.framesReceived), n(s.framesDecoded), n(s.framesRendered),
                  n(s.framesPainted), n(s.framesNotPainted), n(s.droppedGap), n(s.droppedOverflow),
                  n(s.droppedGate), n(s.droppedTooLong), n(s.framesSkipped), s.width, s.height,
                  c.tileWidth, c.tileHeight, s.paintLatencyMedianMs, s.paintLatencyP99Ms,
                  s.latencyMedianMs, s.latencyP99Ms);
    out += line;
  }
  return out;
}

} // namespace dvr
