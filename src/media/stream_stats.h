#pragma once

#include "media/media_limits.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace dvr {

// One channel's figures at one moment, as `dvr-cli stats` prints them.
struct ChannelStatsSnapshot {
  uint64_t framesReceived = 0;   // frames assembled and handed to the frame buffer
  uint64_t bytesReceived = 0;    // H.264 bytes of those frames
  uint64_t framesDecoded = 0;    // pictures out of the decoder, converted to RGB
  uint64_t framesRendered = 0;   // new labelled pictures handed to the tile
  uint64_t framesPainted = 0;    // of those, pictures the tile put on screen (windows only)
  uint64_t framesNotPainted = 0; // handed to the tile but replaced before it painted them
  uint64_t droppedGap = 0;       // frames lost to an RTP sequence gap
  uint64_t droppedOverflow = 0;  // frames flushed by the frame buffer's 1.5 MiB mark
  uint64_t droppedGate = 0;      // frames dropped while waiting for a key frame
  uint64_t droppedTooLong = 0;   // frames of 500 packets or too big for the buffers
  uint64_t framesSkipped = 0;    // frames left undecoded because the decoder fell behind
  uint64_t droppedMalformed = 0; // frames whose RTP payloads could not be rebuilt
  uint64_t decodeErrors = 0;     // frames the decoder failed on
  uint64_t decoderResets = 0;    // decoders reopened after a run of failures
  int width = 0;                 // size of the last decoded picture
  int height = 0;
  uint64_t latencySamples = 0; // samples behind the two figures below (the newest ones kept)
  double latencyMedianMs = 0;  // last packet of a frame -> its labelled image handed to the tile
  double latencyP99Ms = 0;
  uint64_t paintLatencySamples = 0; // last packet of a frame -> its picture painted
  double paintLatencyMedianMs = 0;
  double paintLatencyP99Ms = 0;
  bool keyFramesOnly = false; // decoded at its key frames only now, under load
};

// Per-channel counters written by the receive, decoder and render threads and read by anyone.
// Counters are atomics; the latency samples sit in a fixed ring per channel under its own lock.
class StreamStats {
public:
  static constexpr int kLatencySamples = 4096;

  StreamStats();

  void reset();

  // A frame of `bytes` bytes assembled from the network.
  void countReceived(int ch, uint64_t bytes) {
    add(ch, &Counters::received);
    add(ch, &Counters::bytesReceived, bytes);
  }
  void countDecoded(int ch, int width, int height);
  void countRendered(int ch, int64_t latencyNs);
  void countPainted(int ch, int64_t latencyNs);
  void countNotPainted(int ch) { add(ch, &Counters::notPainted); }
  void countDroppedGap(int ch) { add(ch, &Counters::droppedGap); }
  void countDroppedOverflow(int ch, uint64_t frames) {
    add(ch, &Counters::droppedOverflow, frames);
  }
  void countDroppedGate(int ch) { add(ch, &Counters::droppedGate); }
  void countDroppedTooLong(int ch) { add(ch, &Counters::droppedTooLong); }
  void countSkipped(int ch) { add(ch, &Counters::skipped); }
  void countDroppedMalformed(int ch) { add(ch, &Counters::droppedMalformed); }
  void countDecodeError(int ch) { add(ch, &Counters::decodeErrors); }
  void countDecoderReset(int ch) { add(ch, &Counters::decoderResets); }
  // A state rather than a count: not cleared by reset().
  void setKeyFramesOnly(int ch, bool on);

  ChannelStatsSnapshot snapshot(int ch) const;

private:
  struct Counters {
    std::atomic<uint64_t> received{0}, bytesReceived{0}, decoded{0}, rendered{0}, painted{0},
        notPainted{0};
    std::atomic<uint64_t> droppedGap{0}, droppedOverflow{0}, droppedGate{0}, droppedTooLong{0};
    std::atomic<uint64_t> skipped{0};
    std::atomic<uint64_t> droppedMalformed{0}, decodeErrors{0}, decoderResets{0};
    std::atomic<int> width{0}, height{0};
    std::atomic<bool> keyFramesOnly{false};
  };
  struct LatencyRing {
    mutable std::mutex lock; // guards everything below
    std::vector<int64_t> samples = std::vector<int64_t>(kLatencySamples);
    uint64_t total = 0; // samples ever written; the ring holds the newest kLatencySamples
  };

  using LatencyRings = std::array<LatencyRing, media::kChannels>;

  void add(int ch, std::atomic<uint64_t> Counters::*field, uint64_t n = 1);
  static void record(LatencyRing &ring, int64_t latencyNs);
  // Number of kept samples, their median and 99th percentile in milliseconds.
  static void percentiles(const LatencyRing &ring, uint64_t &samples, double &medianMs,
                          double &p99Ms);

  std::array<Counters, media::kChannels> m_counters;
  std::unique_ptr<LatencyRings> m_latency;      // socket -> hand-over to the tile
  std::unique_ptr<LatencyRings> m_paintLatency; // socket -> painted on screen
};

} // namespace dvr
