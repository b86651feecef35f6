/*
 * Classifies H.264 payloads by the type bits of their header bytes, and scans a start-code frame
 * for a parameter set ahead of its first slice. Nothing is kept between calls.
 */
#include "media/nal_payload.h"

#include <cstring>

namespace dvr::nal {

PayloadContent inspectPayload(const uint8_t *payload, int32_t length) {
  PayloadContent c;
  if (payload == nullptr || length < 1) {
    return c;
  }
  c.type = typeOf(payload[0]);
  if (c.type == kStapA) {
    const bool wellFormed = forEachStapAUnit(payload, length, [&](const uint8_t *unit, int32_t) {
      const int t = typeOf(unit[0]);
      c.sps = c.sps || t == kSps;
      c.slice = c.slice || isSlice(t);
    });
    if (!wellFormed) {
      c.fault = kStapAOverrun;
    }
  } else if (c.type == kFuA) {
    if (length < 2) {
      c.fault = kFuAWithoutHeader;
    } else {
      // Byte 0 of a fragment says 28; the type of the unit it was cut from is in the FU header.
      c.slice = isSlice(typeOf(payload[1]));
    }
  } else {
    c.sps = c.type == kSps;
    c.slice = isSlice(c.type);
  }
  return c;
}

bool hasLeadingSps(const uint8_t *frame, int32_t length) {
  if (frame == nullptr) {
    return false;
  }
  int32_t pos = 0;
  // The search covers pos + 2 to length - 2, so the two bytes before a hit and the header byte
  // after it can be read.
  while (pos + 3 < length) {
    // Emulation prevention keeps 00 00 01 out of NAL unit bodies: every match is a start code.
    const auto *hit = static_cast<const uint8_t *>(
        std::memchr(frame + pos + 2, 1, static_cast<size_t>(length - pos - 3)));
    if (hit == nullptr) {
      return false;
    }
    const auto at = static_cast<int32_t>(hit - frame);
    if (frame[at - 1] != 0 || frame[at - 2] != 0) {
      pos = at - 1;
      continue;
    }
    const int t = typeOf(frame[at + 1]);
    if (t == kSps) {
      return true;
    }
    if (isSlice(t)) {
      return false;
    }
    pos = at + 1;
  }
  return false;
}

} // namespace dvr::nal
