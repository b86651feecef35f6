#pragma once

#include <cstdint>
#include <vector>

// The video codecs the picture path decodes, and what it needs to know about each one's frames.
// A recorder channel is always H.264; a standard camera may send H.265 or MJPEG as well.
namespace dvr {

enum class VideoCodec { H264, H265, Mjpeg };

// How a channel's frames are coded: the codec and the decoder's set-up bytes (the parameter sets
// a camera announces before the stream, in Annex B form; empty when the frames carry their own).
struct StreamCodec {
  VideoCodec codec = VideoCodec::H264;
  std::vector<uint8_t> extradata;

  bool operator==(const StreamCodec &) const = default;
};

// What a frame is, as far as skipping it is concerned.
struct FrameKind {
  bool key = false;      // a decoder can start here: a new chain of references begins
  bool reference = true; // later frames may refer to it
};

// "h264", "h265", "mjpeg".
const char *codecName(VideoCodec codec);

// Whether a decoder can start at this frame (the frame buffers' key-frame gate):
//  - H.264: the recorder's rule (a frame that begins with an SEI, or with an SPS before its first
//    slice);
//  - H.265: a frame whose first picture is an IRAP picture (IDR, CRA, BLA), or that carries a VPS
//    or SPS before its first slice;
//  - MJPEG: every frame, each picture stands alone.
bool isKeyFrame(VideoCodec codec, const uint8_t *frame, int32_t length);

// What an H.265 Annex B frame is: key when it holds an IRAP slice or a VPS/SPS before its first
// slice; a reference unless every slice is a sub-layer non-reference picture (TRAIL_N, TSA_N,
// STSA_N, RADL_N, RASL_N and the reserved even types below 16).
FrameKind hevcFrameKind(const uint8_t *frame, int32_t length);

// True when an H.265 Annex B frame holds a VPS or SPS before its first slice.
bool hevcHasLeadingParameterSets(const uint8_t *frame, int32_t length);

// Returns -1 when the bytes do not begin with 00 00 00 01 (isKey untouched); otherwise 2, with
// isKey set when the first NAL unit is an SEI (6) or an SPS (7) comes before the first slice.
int32_t getCodecType(const uint8_t *bytes, int32_t length, bool &isKey);

} // namespace dvr
