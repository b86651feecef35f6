#pragma once

#include <cstdint>

namespace dvr {

// Where the payload of one RTP packet lies once its header is read as RFC 3550 lays it out: the
// 12 fixed bytes, then 4 bytes per CSRC entry, then the header extension (4 bytes of profile and
// length, then length 32-bit words) when the X bit is set; padding (its count in the last byte)
// is cut off the end when the P bit is set.
struct RtpPayloadSpan {
  int32_t offset = 0;
  int32_t length = 0;
};

// Fills span and returns nullptr when the packet holds at least one payload byte after what its
// header announces; otherwise returns why not (for the log line) and leaves span alone.
const char *findRtpPayload(const uint8_t *packet, int32_t length, RtpPayloadSpan &span);

} // namespace dvr
