#pragma once

// Puts one stream's audio packets back in RTP sequence order. A packet that arrives in order
// passes at once (sound over the recorder's TCP connection is rarely out of order, and every
// millisecond held here is a millisecond of lag behind the picture); when one is missing, the
// packets behind it wait until they span the buffer's depth (about 100 ms of sound), and then the
// missing one is given up as lost. Packets older than the one last handed on, and repeats, are
// dropped. The slots are allocated once; a packet's payload is copied into its slot.

#include "media/audio/audio_packet.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dvr::audio {

class JitterBuffer {
public:
  static constexpr int kSlots = 32;

  // `depthTicks`: how far (in RTP clock ticks) the packets behind a gap may reach before the gap
  // is given up.
  explicit JitterBuffer(uint32_t depthTicks = 800);

  enum class Push { Queued, Late, Duplicate, Restarted };
  // Copies the packet in. Restarted: it lay so far from the others (a jump of more than kSlots
  // in sequence) that the stream has started again; what waited is dropped and counted lost.
  Push push(const AudioPacket &packet);

  struct Held {
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    const uint8_t *payload = nullptr; // valid until the next push, pop or clear
    int32_t length = 0;
  };
  // The next packet in order, if it may go now.
  bool pop(Held &out);

  void clear();
  void setDepth(uint32_t depthTicks) { m_depth = depthTicks; }
  // Packets given up as lost since the last clear.
  uint64_t lost() const { return m_lost; }

private:
  struct Slot {
    bool used = false;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload; // capacity kMaxAudioPayload, reserved once
  };
  Slot &slotOf(uint16_t sequence) { return m_slots[sequence % kSlots]; }
  int waiting() const;

  std::array<Slot, kSlots> m_slots;
  uint32_t m_depth;
  bool m_started = false;
  uint16_t m_next = 0;     // the sequence number to hand on next
  uint32_t m_newestTs = 0; // the latest timestamp pushed
  uint64_t m_lost = 0;
};

} // namespace dvr::audio
