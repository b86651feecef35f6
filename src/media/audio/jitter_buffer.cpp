/*
 * Reorders packets in a ring of slots addressed by sequence number modulo kSlots. Pushing files a
 * packet if it lies fewer than kSlots ahead of m_next, so no two waiting packets share a slot;
 * kSlots has to divide 65536 for this to hold across the sequence wrap. Popping hands on the
 * packet at m_next and moves it forward, so the caller pops until it gets false after each push.
 */
#include "media/audio/jitter_buffer.h"

#include <cstring>

namespace dvr::audio {

JitterBuffer::JitterBuffer(uint32_t depthTicks) : m_depth(depthTicks) {
  for (Slot &s : m_slots)
    s.payload.reserve(kMaxAudioPayload);
}

void JitterBuffer::clear() {
  for (Slot &s : m_slots)
    s.used = false;
  m_started = false;
  m_lost = 0;
}

int JitterBuffer::waiting() const {
  int n = 0;
  for (const Slot &s : m_slots)
    n += s.used ? 1 : 0;
  return n;
}

JitterBuffer::Push JitterBuffer::push(const AudioPacket &packet) {
  Push result = Push::Queued;
  if (!m_started) {
    m_started = true;
    m_next = packet.sequence;
    m_newestTs = packet.timestamp;
  }
  // The signed 16-bit distance survives the wrap: with m_next at 65535, sequence 1 is 2 ahead;
  // with m_next at 5, sequence 3 is -2 and late.
  const auto ahead = static_cast<int16_t>(packet.sequence - m_next);
  if (ahead < 0)
    return Push::Late;
  if (ahead >= kSlots) {
    // Only packets that were waiting count as lost, not the sequence numbers jumped over.
    m_lost += static_cast<uint64_t>(waiting());
    for (Slot &s : m_slots)
      s.used = false;
    m_next = packet.sequence;
    m_newestTs = packet.timestamp;
    result = Push::Restarted;
  }
  Slot &slot = slotOf(packet.sequence);
  if (slot.used && slot.sequence == packet.sequence)
    return Push::Duplicate;
  // A length out of range is stored as an empty payload, so the packet still fills its place and
  // leaves no gap.
  const auto length = static_cast<size_t>(
      packet.payloadLength > 0 && packet.payloadLength <= kMaxAudioPayload ? packet.payloadLength
                                                                           : 0);
  slot.payload.resize(length);
  if (length > 0)
    std::memcpy(slot.payload.data(), packet.payload, length);
  slot.used = true;
  slot.sequence = packet.sequence;
  slot.timestamp = packet.timestamp;
  // A reordered older packet must not move the newest time back; the signed difference also holds
  // across the 32-bit wrap.
  if (static_cast<int32_t>(packet.timestamp - m_newestTs) > 0)
    m_newestTs = packet.timestamp;
  return result;
}

bool JitterBuffer::pop(Held &out) {
  if (!m_started)
    return false;
  Slot *slot = &slotOf(m_next);
  if (!(slot->used && slot->sequence == m_next)) {
    // A gap: give it up once the oldest packet behind it is a whole depth older than the newest.
    Slot *oldest = nullptr;
    int gap = 0;
    for (int d = 1; d < kSlots; ++d) {
      Slot &s = slotOf(static_cast<uint16_t>(m_next + d));
      if (s.used && s.sequence == static_cast<uint16_t>(m_next + d)) {
        oldest = &s;
        gap = d;
        break;
      }
    }
    // With a depth of 800 and 160 ticks a packet, a missing 10 is given up when 16 arrives: 11 is
    // then 5 * 160 = 800 ticks older than the newest.
    if (oldest == nullptr ||
        static_cast<int32_t>(m_newestTs - oldest->timestamp) < static_cast<int32_t>(m_depth))
      return false;
    m_lost += static_cast<uint64_t>(gap);
    m_next = static_cast<uint16_t>(m_next + gap);
    slot = oldest;
  }
  // The slot is free again, but its bytes stay in place for the caller until a later push reuses
  // them.
  slot->used = false;
  out.sequence = slot->sequence;
  out.timestamp = slot->timestamp;
  out.payload = slot->payload.data();
  out.length = static_cast<int32_t>(slot->payload.size());
  m_next = static_cast<uint16_t>(m_next + 1);
  return true;
}

} // namespace dvr::audio
