#pragma once

#include "media/media_limits.h"

#include <array>
#include <cstdint>
#include <memory>

namespace dvr {

// One stored RTP packet: the whole packet (12-byte fixed header and payload) as it followed the
// interleave header. The block is allocated the first time the slot is used and kept for later
// frames, so collecting allocates nothing per packet.
struct tPAYLOAD_BUFFER {
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> payload; // media::kPayloadBlockSize bytes once used
};

// The packets of the frame being collected, in arrival order.
struct tPAYLOAD_QUEUE {
  int32_t time_stamp = 0;    // ms from the previous frame's first packet, set at hand-over
  int32_t payload_count = 0; // packets in the frame, set at hand-over
  int32_t usable = 0;        // 0 after every hand-over
  std::array<tPAYLOAD_BUFFER, media::kPayloadSlots> payload_buffer;
};

// One channel's payload manager; it holds a single queue, so display_pos stays 0.
struct tPAYLOAD_MGR {
  int32_t display_pos = 0;
  std::array<tPAYLOAD_QUEUE, 1> payload_queue;
};

// The collector's own per-channel state, owned by the receiving thread.
struct RtpCollectorState {
  int32_t lastSeq = 0; // 0 = none seen yet
  bool spsSeen = false; // collecting; clear = waiting for a frame that contains an SPS
  int32_t packetCount = 0;
  uint32_t frameTimestamp = 0; // RTP timestamp of the frame being collected
  uint32_t lastTimestamp = 0;
  bool timestampKnown = false;
  int32_t frameDeltaMs = 0;
};

} // namespace dvr
