#pragma once

// The sound path's figures, counted as packets pass (receive thread) and read by anyone: dvr-cli
// prints them, a window may show them.

#include "media/audio/audio_packet.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace dvr::audio {

struct AudioStatsSnapshot {
  uint64_t packets = 0;      // packets of the selected channel's sound
  uint64_t otherChannel = 0; // packets of channels not listened to, dropped unread
  uint64_t decodedSamples = 0;
  uint64_t lost = 0;         // sequence gaps given up by the jitter buffer
  uint64_t late = 0;         // behind the packet already played, or repeated
  uint64_t malformed = 0;    // refused packets, all kinds (below)
  uint64_t decodeErrors = 0; // units the decoder refused
  uint64_t senderReports = 0;
  uint64_t cpuNs = 0; // thread CPU time the listened channel's packets took (read to the sink)
  std::array<uint64_t, kPacketErrorKinds> byKind{}; // malformed, by PacketError
  uint64_t dropped() const { return lost + late + malformed + decodeErrors; }
};

class AudioStats {
public:
  void packet() { m_packets.fetch_add(1, std::memory_order_relaxed); }
  void otherChannel() { m_other.fetch_add(1, std::memory_order_relaxed); }
  void decoded(uint64_t samples) { m_samples.fetch_add(samples, std::memory_order_relaxed); }
  void lost(uint64_t n) { m_lost.fetch_add(n, std::memory_order_relaxed); }
  void late() { m_late.fetch_add(1, std::memory_order_relaxed); }
  void malformed(PacketError e) {
    m_malformed.fetch_add(1, std::memory_order_relaxed);
    m_byKind[static_cast<size_t>(e)].fetch_add(1, std::memory_order_relaxed);
  }
  void decodeError() { m_decodeErrors.fetch_add(1, std::memory_order_relaxed); }
  void senderReport() { m_reports.fetch_add(1, std::memory_order_relaxed); }
  void cpu(uint64_t ns) { m_cpuNs.fetch_add(ns, std::memory_order_relaxed); }

  AudioStatsSnapshot snapshot() const {
    AudioStatsSnapshot s;
    s.packets = m_packets.load();
    s.otherChannel = m_other.load();
    s.decodedSamples = m_samples.load();
    s.lost = m_lost.load();
    s.late = m_late.load();
    s.malformed = m_malformed.load();
    s.decodeErrors = m_decodeErrors.load();
    s.senderReports = m_reports.load();
    s.cpuNs = m_cpuNs.load();
    for (size_t i = 0; i < s.byKind.size(); ++i)
      s.byKind[i] = m_byKind[i].load();
    return s;
  }
  void reset() {
    for (auto *c : {&m_packets, &m_other, &m_samples, &m_lost, &m_late, &m_malformed,
                    &m_decodeErrors, &m_reports, &m_cpuNs})
      c->store(0);
    for (auto &c : m_byKind)
      c.store(0);
  }

private:
  std::atomic<uint64_t> m_packets{0}, m_other{0}, m_samples{0}, m_lost{0}, m_late{0},
      m_malformed{0}, m_decodeErrors{0}, m_reports{0}, m_cpuNs{0};
  std::array<std::atomic<uint64_t>, kPacketErrorKinds> m_byKind{};
};

} // namespace dvr::audio
