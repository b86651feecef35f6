/*
 * Collects per-channel counters and latency samples and condenses them into a snapshot. Counting
 * calls ignore an invalid channel and otherwise update relaxed atomics; rendered and painted
 * pictures also add a sample to their own ring through record(). snapshot() loads the counters one
 * by one and has percentiles() work on a copy of each ring. Figures read while other threads are
 * counting can thus come from slightly different moments.
 */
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

// The rings get their full sample storage here, so recording a latency later allocates nothing.
StreamStats::StreamStats()
    : m_latency(std::make_unique<LatencyRings>()),
      m_paintLatency(std::make_unique<LatencyRings>()) {}

void StreamStats::reset() {
  for (int ch = 0; ch < media::kChannels; ++ch) {
    Counters &c = m_counters[ch];
    for (auto *f :
         {&c.received, &c.bytesReceived, &c.decoded, &c.rendered, &c.painted, &c.notPainted,
          &c.droppedGap, &c.droppedOverflow, &c.droppedGate, &c.droppedTooLong, &c.droppedMalformed,
          &c.decodeErrors, &c.decoderResets, &c.skipped}) {
      f->store(0, std::memory_order_relaxed);
    }
    c.width.store(0, std::memory_order_relaxed);
    c.height.store(0, std::memory_order_relaxed);
    for (LatencyRings *rings : {m_latency.get(), m_paintLatency.get()}) {
      LatencyRing &ring = (*rings)[ch];
      std::lock_guard guard(ring.lock);
      // Clearing the total is enough, because percentiles() reads no more slots than `total`
      // allows; the old samples are overwritten in time.
      ring.total = 0;
    }
  }
}

void StreamStats::add(int ch, std::atomic<uint64_t> Counters::*field, uint64_t n) {
  if (validChannel(ch)) {
    (m_counters[ch].*field).fetch_add(n, std::memory_order_relaxed);
  }
}

void StreamStats::setKeyFramesOnly(int ch, bool on) {
  if (validChannel(ch)) {
    m_counters[ch].keyFramesOnly.store(on, std::memory_order_relaxed);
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
  record((*m_latency)[ch], latencyNs);
}

void StreamStats::countPainted(int ch, int64_t latencyNs) {
  if (!validChannel(ch)) {
    return;
  }
  m_counters[ch].painted.fetch_add(1, std::memory_order_relaxed);
  record((*m_paintLatency)[ch], latencyNs);
}

void StreamStats::record(LatencyRing &ring, int64_t latencyNs) {
  std::lock_guard guard(ring.lock);
  // The modulo makes the newest sample replace the oldest once the ring is full: with a total of
  // 4096 the next one goes to slot 0. A negative latency is stored as 0 but still counts as a
  // sample.
  ring.samples[ring.total % kLatencySamples] = std::max<int64_t>(latencyNs, 0);
  ++ring.total;
}

void StreamStats::percentiles(const LatencyRing &ring, uint64_t &samples, double &medianMs,
                              double &p99Ms) {
  std::vector<int64_t> kept;
  {
    std::lock_guard guard(ring.lock);
    // Until the ring has filled, only the first `total` slots hold samples, and the zeros behind
    // them would drag the median down. A total of 10 copies 10 samples, a total of 5000 copies
    // 4096.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(ring.total, kLatencySamples));
    kept.assign(ring.samples.begin(), ring.samples.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // The lock is already released, so sorting does not hold up record(). With no samples both
  // figures stay 0, and `samples` tells that apart from a real zero latency.
  samples = kept.size();
  medianMs = 0;
  p99Ms = 0;
  if (!kept.empty()) {
    std::sort(kept.begin(), kept.end());
    medianMs = percentileMs(kept, 0.5);
    p99Ms = percentileMs(kept, 0.99);
  }
}

// An invalid channel yields a default snapshot, which looks the same as a channel that has counted
// nothing.
ChannelStatsSnapshot StreamStats::snapshot(int ch) const {
  ChannelStatsSnapshot s;
  if (!validChannel(ch)) {
    return s;
  }
  const Counters &c = m_counters[ch];
  s.framesReceived = c.received.load(std::memory_order_relaxed);
  s.keyFramesOnly = c.keyFramesOnly.load(std::memory_order_relaxed);
  s.bytesReceived = c.bytesReceived.load(std::memory_order_relaxed);
  s.framesDecoded = c.decoded.load(std::memory_order_relaxed);
  s.framesRendered = c.rendered.load(std::memory_order_relaxed);
  s.framesPainted = c.painted.load(std::memory_order_relaxed);
  s.framesNotPainted = c.notPainted.load(std::memory_order_relaxed);
  s.droppedGap = c.droppedGap.load(std::memory_order_relaxed);
  s.droppedOverflow = c.droppedOverflow.load(std::memory_order_relaxed);
  s.droppedGate = c.droppedGate.load(std::memory_order_relaxed);
  s.droppedTooLong = c.droppedTooLong.load(std::memory_order_relaxed);
  s.framesSkipped = c.skipped.load(std::memory_order_relaxed);
  s.droppedMalformed = c.droppedMalformed.load(std::memory_order_relaxed);
  s.decodeErrors = c.decodeErrors.load(std::memory_order_relaxed);
  s.decoderResets = c.decoderResets.load(std::memory_order_relaxed);
  s.width = c.width.load(std::memory_order_relaxed);
  s.height = c.height.load(std::memory_order_relaxed);
  percentiles((*m_latency)[ch], s.latencySamples, s.latencyMedianMs, s.latencyP99Ms);
  percentiles((*m_paintLatency)[ch], s.paintLatencySamples, s.paintLatencyMedianMs,
              s.paintLatencyP99Ms);
  return s;
}

} // namespace dvr
