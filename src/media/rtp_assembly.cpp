#include "media/rtp_assembly.h"

#include "media/stream_stats.h"
#include "protocol/dvr_log.h"
#include "protocol/wire_bytes.h"

#include <chrono>
#include <cstring>
#include <new>

namespace dvr {

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

constexpr int kNalSei = 6;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr int kNalStapA = 24;
constexpr int kNalFuA = 28;

// Writes one NAL unit with its start code at `w` and advances `w`; false (nothing written) when
// the frame would grow past what the frame buffer and the decoder take.
bool appendNalUnit(uint8_t *buffer, int32_t &w, const uint8_t *nal, int32_t length) {
  const int32_t need = 4 + length;
  if (w + need > kMaxFrameLength) {
    return false;
  }
  std::memcpy(buffer + w, kStartCode, 4);
  std::memcpy(buffer + w + 4, nal, static_cast<size_t>(length));
  w += need;
  return true;
}

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

RtpAssembly::RtpAssembly(AssemblyOutput &output, StreamStats *stats, SteadyClock clock)
    : m_output(output), m_stats(stats),
      m_clock(clock ? std::move(clock) : SteadyClock(steadyNowNs)),
      m_buffer_mgr(std::make_unique<std::array<tPAYLOAD_MGR, media::kChannels>>()) {}

void RtpAssembly::resetSession() {
  for (tPAYLOAD_MGR &mgr : *m_buffer_mgr) {
    mgr = tPAYLOAD_MGR{};
  }
  m_find_sps.fill(false);
}

void RtpAssembly::restartKeepingStorage() {
  for (tPAYLOAD_MGR &mgr : *m_buffer_mgr) {
    mgr.display_pos = 0;
    for (tPAYLOAD_QUEUE &queue : mgr.payload_queue) {
      queue.time_stamp = 0;
      queue.payload_count = 0;
      queue.usable = 0;
      for (tPAYLOAD_BUFFER &slot : queue.payload_buffer) {
        slot.size = 0;
      }
    }
  }
  m_find_sps.fill(false);
}

void RtpAssembly::beginReceive() { m_collector.fill(RtpCollectorState{}); }

void RtpAssembly::collectRtpPacket(int ch, const uint8_t *packet, int length) {
  if (ch < 0 || ch >= media::kChannels || packet == nullptr || length <= media::kRtpHeaderSize ||
      length > media::kMaxRtpPacketLength) {
    // Nothing after the fixed header (or no such channel): there is no NAL unit to look at.
    dvr_log("[ ch:%d ] RTP packet of %d bytes refused\n", ch, length);
    return;
  }
  RtpCollectorState &st = m_collector[ch];
  tPAYLOAD_QUEUE &queue = (*m_buffer_mgr)[ch].payload_queue[0];

  const bool marker = (packet[1] & 0x80) != 0;
  const uint16_t seq = wire::getBe16(packet + 2);
  const int nalType = packet[media::kRtpHeaderSize] & 0x1F;

  if (st.lastSeq == 0) {
    st.lastSeq = seq;
  }
  // Distance modulo 2^16: a wrap from 65535 to 0 is the next packet, a repeated or an older
  // number is no loss, and a loss across the wrap is still seen.
  const auto distance = static_cast<int16_t>(static_cast<uint16_t>(seq - st.lastSeq));
  st.lastSeq = seq;
  if (distance >= 2) {
    if (st.packetCount > 0 || st.spsSeen) {
      if (m_stats != nullptr) {
        m_stats->countDroppedGap(ch);
      }
    }
    st.packetCount = 0;
    st.spsSeen = false;
    m_find_sps[ch] = false;
    return;
  }

  if (st.packetCount == 0) {
    if (!st.spsSeen) {
      if (nalType != kNalSps) {
        return;
      }
      st.spsSeen = true;
    }
    const uint32_t timestamp = wire::getBe32(packet + 4);
    if (!st.timestampKnown) {
      st.lastTimestamp = timestamp;
      st.timestampKnown = true;
    }
    st.frameDeltaMs = static_cast<int32_t>(timestamp - st.lastTimestamp) / 90;
    st.lastTimestamp = timestamp;
  }

  tPAYLOAD_BUFFER &slot = queue.payload_buffer[static_cast<size_t>(st.packetCount)];
  if (!slot.payload) {
    try {
      slot.payload = std::make_unique_for_overwrite<uint8_t[]>(media::kPayloadBlockSize);
    } catch (const std::bad_alloc &) {
      dvr_log("[ ch:%d ] no memory for a payload slot, frame dropped\n", ch);
      st.packetCount = 0;
      st.spsSeen = false;
      return;
    }
  }
  std::memcpy(slot.payload.get(), packet, static_cast<size_t>(length));
  slot.size = static_cast<uint32_t>(length);
  ++st.packetCount;

  if (st.packetCount >= media::kPayloadSlots) {
    st.packetCount = 0;
    st.spsSeen = false;
    if (m_stats != nullptr) {
      m_stats->countDroppedTooLong(ch);
    }
    return;
  }

  if (marker && st.spsSeen && nalType != kNalSei && nalType != kNalSps && nalType != kNalPps) {
    queue.time_stamp = st.frameDeltaMs;
    queue.payload_count = st.packetCount;
    m_frameArrivalNs = m_clock();
    if (!m_assembly[ch]) {
      try {
        m_assembly[ch] = std::make_unique_for_overwrite<uint8_t[]>(media::kAssemblyBufferSize);
      } catch (const std::bad_alloc &) {
        dvr_log("[ ch:%d ] no memory for the assembly buffer, frame dropped\n", ch);
      }
    }
    if (m_assembly[ch]) {
      rtpPayloadTProc2(ch, queue.payload_buffer.data(), st.packetCount, m_assembly[ch].get());
    }
    queue.usable = 0;
    st.packetCount = 0;
  }
}

void RtpAssembly::rtpPayloadTProc2(int32_t ch, const tPAYLOAD_BUFFER *slots, int32_t count,
                                   uint8_t *buffer) {
  if (ch < 0 || ch >= media::kChannels || slots == nullptr || buffer == nullptr) {
    return;
  }
  enum class Fragment { Fresh, AfterStart, AfterContinuation };
  Fragment fragment = Fragment::Fresh;
  bool &findSps = m_find_sps[ch];
  int32_t w = 0;

  for (int32_t k = 0; k < count; ++k) {
    const tPAYLOAD_BUFFER &slot = slots[k];
    if (!slot.payload || slot.size <= static_cast<uint32_t>(media::kRtpHeaderSize) ||
        slot.size > static_cast<uint32_t>(media::kPayloadBlockSize)) {
      findSps = false;
      return;
    }
    const int32_t n = static_cast<int32_t>(slot.size);
    const uint8_t *p = slot.payload.get();
    const uint8_t h = p[12];
    const int t = h & 0x1F;

    if (t == 1 || t == 5) {
      // Every slice is a frame of its own, together with the NAL units written before it.
      if (!appendNalUnit(buffer, w, p + 12, n - 12)) {
        dropTooLong(ch);
        return;
      }
      handOver(ch, buffer, w);
      w = 0;
      continue;
    }
    if (t == kNalStapA) {
      continue;
    }
    if (t == kNalFuA) {
      if (!findSps) {
        return;
      }
      if (n < 14) {
        // A fragmentation unit without its FU header cannot be rebuilt.
        findSps = false;
        return;
      }
      const uint8_t f = p[13];
      if ((f & 0x80) != 0) {
        if (fragment == Fragment::AfterContinuation) {
          findSps = false; // the previous fragmented unit never ended
          return;
        }
        const int32_t need = 5 + (n - 14);
        if (w + need > kMaxFrameLength) {
          dropTooLong(ch);
          return;
        }
        std::memcpy(buffer + w, kStartCode, 4);
        buffer[w + 4] = static_cast<uint8_t>((f & 0x1F) | (h & 0x60));
        std::memcpy(buffer + w + 5, p + 14, static_cast<size_t>(n - 14));
        w += need;
        fragment = Fragment::AfterStart;
      } else {
        const int32_t need = n - 14;
        if (w + need > kMaxFrameLength) {
          dropTooLong(ch);
          return;
        }
        std::memcpy(buffer + w, p + 14, static_cast<size_t>(need));
        w += need;
        fragment = Fragment::AfterContinuation;
        if ((f & 0x40) != 0) {
          m_output.fragmentedUnitComplete();
          handOver(ch, buffer, w);
          return; // packets after the end fragment are not looked at
        }
      }
      continue;
    }
    if (!findSps && t != kNalSps) {
      continue;
    }
    if (t == kNalSps) {
      findSps = true;
    }
    if (!appendNalUnit(buffer, w, p + 12, n - 12)) {
      dropTooLong(ch);
      return;
    }
  }
  // Bytes written since the last hand-over belong to no complete frame and are discarded.
}

void RtpAssembly::handOver(int ch, const uint8_t *buffer, int32_t length) {
  _STREAM_MGR header;
  header.reserved = 0;
  header.length = length;
  header.channel = ch;
  header.data = nullptr;
  header.arrivalNs = m_frameArrivalNs;
  if (m_stats != nullptr) {
    m_stats->countReceived(ch);
  }
  m_output.setVideoData(header, buffer);
}

void RtpAssembly::dropTooLong(int ch) {
  dvr_log("[ ch:%d ] frame too long for the picture path, dropped; waiting for the next SPS\n", ch);
  m_find_sps[ch] = false;
  m_collector[ch].spsSeen = false;
  if (m_stats != nullptr) {
    m_stats->countDroppedTooLong(ch);
  }
}

} // namespace dvr
