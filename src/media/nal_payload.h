#pragma once

#include <cstdint>

// H.264 NAL unit types and what an RTP payload (RFC 6184, packetization mode 1) carries.
namespace dvr::nal {

inline constexpr int kSliceNonIdr = 1;
inline constexpr int kSliceIdr = 5;
inline constexpr int kSei = 6;
inline constexpr int kSps = 7;
inline constexpr int kPps = 8;
inline constexpr int kAccessUnitDelimiter = 9;
inline constexpr int kStapA = 24;
inline constexpr int kFuA = 28;

inline int typeOf(uint8_t header) { return header & 0x1F; }
// Coded slice data: the units that make a picture (types 1 to 5).
inline bool isSlice(int type) { return type >= kSliceNonIdr && type <= kSliceIdr; }

// Calls unit(bytes, length) for every NAL unit of a STAP-A payload (header byte first) and
// returns true; returns false, having called it only for the units before, when a unit's length
// is 0 or runs past the payload's end, or a stray byte is left over.
template <typename UnitFn>
bool forEachStapAUnit(const uint8_t *payload, int32_t length, UnitFn &&unit) {
  int32_t pos = 1; // after the STAP-A header byte
  while (pos < length) {
    if (pos + 2 > length) {
      return false;
    }
    const int32_t size = (payload[pos] << 8) | payload[pos + 1];
    pos += 2;
    if (size == 0 || size > length - pos) {
      return false;
    }
    unit(payload + pos, size);
    pos += size;
  }
  return true;
}

// Faults of a payload, as the log reports them.
inline constexpr const char *kStapAOverrun = "STAP-A unit runs past the end of its packet";
inline constexpr const char *kFuAWithoutHeader = "FU-A packet without its FU header";

// What one RTP payload holds, as far as collecting a frame needs to know.
struct PayloadContent {
  int type = 0;         // type of the payload's first byte: a NAL unit type, 24 or 28
  bool sps = false;     // a sequence parameter set
  bool slice = false;   // coded slice data (whole, aggregated or a fragment of it)
  const char *fault = nullptr; // why the payload cannot be rebuilt, if it cannot
};

PayloadContent inspectPayload(const uint8_t *payload, int32_t length);

// True when an Annex B frame holds an SPS among the NAL units before its first slice: a frame a
// decoder can start from. Stops at the first slice, so only the frame's leading units are read.
bool hasLeadingSps(const uint8_t *frame, int32_t length);

} // namespace dvr::nal
