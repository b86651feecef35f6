#include "media/stream_stats.h"

#include <algorithm>

namespace dvr {

namespace {

bool validChannel(int ch) { return ch >= 0 && ch < media::kChannels; }

double percentileMs(std::vector<int64_t> &sorted, double fraction) {
  // Nearest-rank percentile over the kept samples.
  const size_t rank = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return static_cast<double>(sorted[rank]) / 1e6;
}

} // namespace

StreamStats::StreamStats()
    : m_latency(std::make_unique<std::array<LatencyRing, media::kChannels>>()) {}

void StreamStats::reset() {
  for (int ch = 0; ch < media::kChannels; ++ch) {
    Counters &c = m_counters[ch];
    for (auto *f : {&c.received, &c.decoded, &c.rendered, &c.droppedGap, &c.droppedOverflow,
                    &c.droppedGate, &c.droppedTooLong, &c.droppedMalformed, &c.decodeErrors,
                    &c.decoderResets}) {
      f->store(0, std::memory_order_relaxed);
    }
    c.width.store(0, std::memory_order_relaxed);
    c.height.store(0, std::memory_order_relaxed);
    LatencyRing &ring = (*m_latency)[ch];
    std::lock_guard guard(ring.lock);
    ring.total = 0;
  }
}

void StreamStats::add(int ch, std::atomic<uint64_t> Counters::*field, uint64_t n) {
  if (validChannel(ch)) {
    (m_counters[ch].*field).fetch_add(n, std::memory_order_relaxed);
  }
}

void StreamStats::countDecoded(int ch, int width, int height) {
  if (!validChannel(ch)) {
    return;
  }
  m_counters[ch].decoded.fetch_add(1, std::memory_order_relaxed);
  m_counters[ch].width.store(width, std::memory_order_relaxed);
  m_counters[ch].height.store(height, std::memory_order_relaxed);
}

void StreamStats::countRendered(int ch, int64_t latencyNs) {
  if (!validChannel(ch)) {
    return;
  }
  m_counters[ch].rendered.fetch_add(1, std::memory_order_relaxed);
  LatencyRing &ring = (*m_latency)[ch];
  std::lock_guard guard(ring.lock);
  ring.samples[ring.total % kLatencySamples] = std::max<int64_t>(latencyNs, 0);
  ++ring.total;
}

ChannelStatsSnapshot StreamStats::snapshot(int ch) const {
  ChannelStatsSnapshot s;
  if (!validChannel(ch)) {
    return s;
  }
  const Counters &c = m_counters[ch];
  s.framesReceived = c.received.load(std::memory_order_relaxed);
  s.framesDecoded = c.decoded.load(std::memory_order_relaxed);
  s.framesRendered = c.rendered.load(std::memory_order_relaxed);
  s.droppedGap = c.droppedGap.load(std::memory_order_relaxed);
  s.droppedOverflow = c.droppedOverflow.load(std::memory_order_relaxed);
  s.droppedGate = c.droppedGate.load(std::memory_order_relaxed);
  s.droppedTooLong = c.droppedTooLong.load(std::memory_order_relaxed);
  s.droppedMalformed = c.droppedMalformed.load(std::memory_order_relaxed);
  s.decodeErrors = c.decodeErrors.load(std::memory_order_relaxed);
  s.decoderResets = c.decoderResets.load(std::memory_order_relaxed);
  s.width = c.width.load(std::memory_order_relaxed);
  s.height = c.height.load(std::memory_order_relaxed);

  std::vector<int64_t> kept;
  {
    const LatencyRing &ring = (*m_latency)[ch];
    std::lock_guard guard(ring.lock);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(ring.total, kLatencySamples));
    kept.assign(ring.samples.begin(), ring.samples.begin() + static_cast<std::ptrdiff_t>(n));
  }
  s.latencySamples = kept.size();
  if (!kept.empty()) {
    std::sort(kept.begin(), kept.end());
    s.latencyMedianMs = percentileMs(kept, 0.5);
    s.latencyP99Ms = percentileMs(kept, 0.99);
  }
  return s;
}

} // namespace dvr
