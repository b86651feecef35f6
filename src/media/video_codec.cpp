#include "media/video_codec.h"

#include "media/nal_payload.h"

namespace dvr {

namespace {

// H.265 NAL unit types (the six bits after the forbidden zero bit).
constexpr int kHevcLastVcl = 31;          // 0..31 are coded slices
constexpr int kHevcFirstIrap = 16;        // BLA_W_LP
constexpr int kHevcLastIrap = 23;         // the two reserved IRAP types included
constexpr int kHevcLastSubLayerType = 14; // even types up to here are sub-layer non-reference
constexpr int kHevcVps = 32;
constexpr int kHevcSps = 33;

int hevcType(uint8_t header) { return (header >> 1) & 0x3F; }

// Calls unit(header offset) for every NAL unit after a 00 00 01 start code, in order, until it
// returns false.
template <typename UnitFn> void forEachUnit(const uint8_t *p, int32_t length, UnitFn &&unit) {
  if (p == nullptr) {
    return;
  }
  for (int32_t i = 0; i + 3 < length; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
      if (!unit(i + 3)) {
        return;
      }
      i += 2;
    }
  }
}

bool startsWithStartCode(const uint8_t *p, int32_t length) {
  return p != nullptr && length >= 5 && p[0] == 0 && p[1] == 0 &&
         (p[2] == 1 || (p[2] == 0 && p[3] == 1));
}

} // namespace

int32_t getCodecType(const uint8_t *bytes, int32_t length, bool &isKey) {
  if (bytes == nullptr || length < 5 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 ||
      bytes[3] != 1) {
    return -1;
  }
  // A frame that starts with an SEI, or carries an SPS before its first slice (behind an access
  // unit delimiter or an SEI, say), is one a decoder can start from.
  isKey = nal::typeOf(bytes[4]) == nal::kSei || nal::hasLeadingSps(bytes, length);
  return 2;
}

FrameKind hevcFrameKind(const uint8_t *frame, int32_t length) {
  FrameKind kind;
  bool anySlice = false;
  bool referencedSlice = false;
  bool beforeFirstSlice = true;
  forEachUnit(frame, length, [&](int32_t at) {
    const int type = hevcType(frame[at]);
    if (type <= kHevcLastVcl) {
      anySlice = true;
      if (type >= kHevcFirstIrap && type <= kHevcLastIrap) {
        kind.key = true;
      }
      const bool subLayerNonReference = type <= kHevcLastSubLayerType && type % 2 == 0;
      referencedSlice = referencedSlice || !subLayerNonReference;
      beforeFirstSlice = false;
    } else if (beforeFirstSlice && (type == kHevcVps || type == kHevcSps)) {
      kind.key = true;
    }
    return true;
  });
  kind.reference = !anySlice || referencedSlice;
  return kind;
}

const char *codecName(VideoCodec codec) {
  switch (codec) {
  case VideoCodec::H264:
    return "h264";
  case VideoCodec::H265:
    return "h265";
  case VideoCodec::Mjpeg:
    return "mjpeg";
  }
  return "unknown";
}

bool hevcHasLeadingParameterSets(const uint8_t *frame, int32_t length) {
  bool found = false;
  forEachUnit(frame, length, [&](int32_t at) {
    const int type = hevcType(frame[at]);
    if (type == kHevcVps || type == kHevcSps) {
      found = true;
      return false;
    }
    return type > kHevcLastVcl; // stop at the first slice
  });
  return found;
}

bool isKeyFrame(VideoCodec codec, const uint8_t *frame, int32_t length) {
  switch (codec) {
  case VideoCodec::H264: {
    bool key = false;
    return getCodecType(frame, length, key) >= 0 && key;
  }
  case VideoCodec::H265:
    return startsWithStartCode(frame, length) && hevcFrameKind(frame, length).key;
  case VideoCodec::Mjpeg:
    return frame != nullptr && length > 0;
  }
  return false;
}

} // namespace dvr
