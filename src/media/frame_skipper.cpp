#include "media/frame_skipper.h"

#include <algorithm>

namespace dvr {

namespace {

constexpr int kNalSei = 6;
constexpr int kNalSps = 7;
constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;

// Offset of the NAL header after the start code at or after `from`, or -1.
int nextNalHeader(const uint8_t *p, int length, int from) {
  for (int i = from; i + 2 < length; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
      return i + 3 < length ? i + 3 : -1;
    }
  }
  return -1;
}

} // namespace

FrameKind frameKind(const uint8_t *frame, int length) {
  FrameKind kind;
  if (frame == nullptr || length <= 0) {
    return kind;
  }
  bool first = true;
  bool anySlice = false;
  bool referencedSlice = false;
  for (int at = nextNalHeader(frame, length, 0); at >= 0; at = nextNalHeader(frame, length, at)) {
    const int type = frame[at] & 0x1F;
    const int nri = (frame[at] >> 5) & 0x03;
    if (first && (type == kNalSei || type == kNalSps)) {
      kind.key = true;
    }
    first = false;
    if (type == kNalIdrSlice) {
      kind.key = true;
    }
    if (type == kNalSlice || type == kNalIdrSlice) {
      anySlice = true;
      referencedSlice = referencedSlice || nri != 0;
    }
  }
  // A frame without a slice is kept: it may carry parameter sets the next ones need.
  kind.reference = !anySlice || referencedSlice;
  return kind;
}

FrameKind frameKindOf(VideoCodec codec, const uint8_t *frame, int length) {
  switch (codec) {
  case VideoCodec::H264:
    return frameKind(frame, length);
  case VideoCodec::H265:
    return hevcFrameKind(frame, length);
  case VideoCodec::Mjpeg:
    return FrameKind{true, false};
  }
  return {};
}

bool FrameSkipper::decode(const uint8_t *frame, int length, int64_t ageNs, bool newerWaiting,
                          double lateScale, int64_t displayBacklogNs) {
  const auto scaled = [&](int64_t limit) {
    return static_cast<int64_t>(static_cast<double>(limit) * lateScale);
  };
  // How far behind the channel is: its decoder (only while newer frames wait) or its screen.
  const int64_t lateness = std::max(newerWaiting ? ageNs : 0, displayBacklogNs);
  const bool lateForReferences = lateness > scaled(m_limits.nonReferenceLateNs);
  if (!m_waitingForKey && !lateForReferences) {
    return true; // the usual case: on time, nothing to read
  }
  if (m_codec == VideoCodec::Mjpeg) {
    return false; // late, and nothing else depends on it
  }
  const FrameKind kind = frameKindOf(m_codec, frame, length);
  if (kind.key) {
    m_waitingForKey = false;
    return true;
  }
  if (m_waitingForKey) {
    return false;
  }
  if (lateness > scaled(m_limits.groupLateNs)) {
    m_waitingForKey = true;
    return false;
  }
  return kind.reference;
}

} // namespace dvr
