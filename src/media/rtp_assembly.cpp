#include "media/rtp_assembly.h"

#include "media/nal_payload.h"
#include "media/rtp_header.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"
#include "protocol/wire_bytes.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace dvr {

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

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

// Writes a start code and the rebuilt header of a fragmented unit, then its first fragment.
bool appendStartedUnit(uint8_t *buffer, int32_t &w, uint8_t header, const uint8_t *bytes,
                       int32_t length) {
  const int32_t need = 5 + length;
  if (w + need > kMaxFrameLength) {
    return false;
  }
  std::memcpy(buffer + w, kStartCode, 4);
  buffer[w + 4] = header;
  std::memcpy(buffer + w + 5, bytes, static_cast<size_t>(length));
  w += need;
  return true;
}

// Continues a fragmented unit: the bytes go on without a start code.
bool appendBytes(uint8_t *buffer, int32_t &w, const uint8_t *bytes, int32_t length) {
  if (w + length > kMaxFrameLength) {
    return false;
  }
  std::memcpy(buffer + w, bytes, static_cast<size_t>(length));
  w += length;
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
  if (ch < 0 || ch >= media::kChannels) {
    dvr_log("[ ch:%d ] RTP packet of %d bytes refused\n", ch, length);
    return;
  }
  if (packet == nullptr || length <= media::kRtpHeaderSize || length > media::kMaxRtpPacketLength) {
    // Nothing after the fixed header: there is no NAL unit to look at.
    logFault(ch, "[ ch:%d ] RTP packet of %d bytes refused", ch, length);
    return;
  }
  RtpPayloadSpan span;
  if (const char *why = findRtpPayload(packet, length, span)) {
    // Treated like a lost packet: the sequence gap it leaves drops the frame.
    logFault(ch, "[ ch:%d ] RTP packet of %d bytes %s, dropped", ch, length, why);
    return;
  }
  RtpCollectorState &st = m_collector[ch];

  const bool marker = (packet[1] & 0x80) != 0;
  const uint16_t seq = wire::getBe16(packet + 2);
  const uint32_t timestamp = wire::getBe32(packet + 4);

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

  if (st.packetCount > 0 && timestamp != st.frameTimestamp) {
    // A new picture began without a marker on the last one: that one is complete.
    if (st.spsSeen) {
      completeFrame(ch);
    } else {
      st.packetCount = 0; // leading units of a picture without an SPS
    }
  }

  const nal::PayloadContent content = nal::inspectPayload(packet + span.offset, span.length);
  if (content.fault != nullptr) {
    st.packetCount = 0;
    dropMalformed(ch, content.fault);
    return;
  }
  if (!st.spsSeen) {
    // Waiting for a frame that contains an SPS. Delimiters, SEI and the like may come before
    // it and are kept; slice data shows that this picture has none.
    if (content.sps) {
      st.spsSeen = true;
    } else if (content.slice) {
      st.packetCount = 0;
      return;
    }
  }

  if (st.packetCount == 0) {
    if (!st.timestampKnown) {
      st.lastTimestamp = timestamp;
      st.timestampKnown = true;
    }
    st.frameDeltaMs = static_cast<int32_t>(timestamp - st.lastTimestamp) / 90;
    st.lastTimestamp = timestamp;
    st.frameTimestamp = timestamp;
  }

  tPAYLOAD_QUEUE &queue = (*m_buffer_mgr)[ch].payload_queue[0];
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

  // A marker on a parameter set or SEI does not end the picture: its slices are still to come.
  const bool parameterSetOrSei =
      content.type == nal::kSei || content.type == nal::kSps || content.type == nal::kPps;
  if (marker && st.spsSeen && !parameterSetOrSei) {
    completeFrame(ch);
  }
}

void RtpAssembly::completeFrame(int ch) {
  RtpCollectorState &st = m_collector[ch];
  tPAYLOAD_QUEUE &queue = (*m_buffer_mgr)[ch].payload_queue[0];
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

void RtpAssembly::rtpPayloadTProc2(int32_t ch, const tPAYLOAD_BUFFER *slots, int32_t count,
                                   uint8_t *buffer) {
  if (ch < 0 || ch >= media::kChannels || slots == nullptr || buffer == nullptr) {
    return;
  }
  bool &findSps = m_find_sps[ch];
  bool unitOpen = false; // a fragmented unit has started and not yet ended
  int32_t w = 0;

  for (int32_t k = 0; k < count; ++k) {
    const tPAYLOAD_BUFFER &slot = slots[k];
    RtpPayloadSpan span;
    if (!slot.payload || slot.size > static_cast<uint32_t>(media::kPayloadBlockSize) ||
        findRtpPayload(slot.payload.get(), static_cast<int32_t>(slot.size), span) != nullptr) {
      dropMalformed(ch, "stored RTP packet unreadable");
      return;
    }
    const uint8_t *p = slot.payload.get() + span.offset;
    const int32_t n = span.length;
    const uint8_t h = p[0];
    const int t = nal::typeOf(h);

    if (t == nal::kFuA) {
      if (n < 2) {
        dropMalformed(ch, nal::kFuAWithoutHeader);
        return;
      }
      const uint8_t f = p[1];
      if ((f & 0x80) != 0) {
        if (unitOpen) {
          dropMalformed(ch, "FU-A unit started before the previous one ended");
          return;
        }
        // Type from the FU header, NRI from the indicator, forbidden bit 0.
        const auto header = static_cast<uint8_t>((f & 0x1F) | (h & 0x60));
        if (!appendStartedUnit(buffer, w, header, p + 2, n - 2)) {
          dropTooLong(ch);
          return;
        }
        findSps = findSps || nal::typeOf(header) == nal::kSps;
        unitOpen = true;
      } else {
        if (!unitOpen) {
          dropMalformed(ch, "FU-A fragment without its start");
          return;
        }
        if (!appendBytes(buffer, w, p + 2, n - 2)) {
          dropTooLong(ch);
          return;
        }
      }
      if ((f & 0x40) != 0) {
        unitOpen = false;
        m_output.fragmentedUnitComplete();
      }
      continue;
    }
    if (unitOpen) {
      dropMalformed(ch, "FU-A unit left unfinished");
      return;
    }
    if (t == nal::kStapA) {
      bool fits = true;
      const bool wellFormed = nal::forEachStapAUnit(p, n, [&](const uint8_t *unit, int32_t size) {
        fits = fits && appendNalUnit(buffer, w, unit, size);
        findSps = findSps || nal::typeOf(unit[0]) == nal::kSps;
      });
      if (!wellFormed) {
        dropMalformed(ch, nal::kStapAOverrun);
        return;
      }
      if (!fits) {
        dropTooLong(ch);
        return;
      }
      continue;
    }
    if (t == 0 || t > nal::kStapA) {
      continue; // not a packet of this packetization mode (STAP-B, MTAP, FU-B, reserved)
    }
    if (!appendNalUnit(buffer, w, p, n)) {
      dropTooLong(ch);
      return;
    }
    findSps = findSps || t == nal::kSps;
  }
  if (unitOpen) {
    dropMalformed(ch, "FU-A unit left unfinished");
    return;
  }
  // Nothing is handed over before the first SPS since the last loss.
  if (findSps && w > 0) {
    handOver(ch, buffer, w);
  }
}

void RtpAssembly::handOver(int ch, const uint8_t *buffer, int32_t length) {
  _STREAM_MGR header;
  header.reserved = 0;
  header.length = length;
  header.channel = ch;
  header.data = nullptr;
  header.arrivalNs = m_frameArrivalNs;
  if (m_stats != nullptr) {
    m_stats->countReceived(ch, static_cast<uint64_t>(length));
  }
  m_output.setVideoData(header, buffer);
}

void RtpAssembly::dropTooLong(int ch) {
  logFault(ch, "[ ch:%d ] frame too long for the picture path, dropped; waiting for the next SPS",
           ch);
  waitForSps(ch);
  if (m_stats != nullptr) {
    m_stats->countDroppedTooLong(ch);
  }
}

void RtpAssembly::dropMalformed(int ch, const char *why) {
  logFault(ch, "[ ch:%d ] %s, frame dropped; waiting for the next SPS", ch, why);
  waitForSps(ch);
  if (m_stats != nullptr) {
    m_stats->countDroppedMalformed(ch);
  }
}

void RtpAssembly::logFault(int ch, const char *fmt, ...) {
  uint64_t heldBack = 0;
  if (!m_faultLog[ch].admit(m_clock(), heldBack)) {
    return;
  }
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (heldBack > 0) {
    dvr_log("%s (%llu more faults of this channel held back)\n", line,
            static_cast<unsigned long long>(heldBack));
  } else {
    dvr_log("%s\n", line);
  }
}

void RtpAssembly::waitForSps(int ch) {
  // Later pictures refer to the lost one: only a new key frame can be decoded again.
  m_find_sps[ch] = false;
  m_collector[ch].spsSeen = false;
}

} // namespace dvr
