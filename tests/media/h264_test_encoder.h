#pragma once

#include "media/ffmpeg_handles.h"

#include <cstdint>
#include <vector>

namespace dvr::test {

// Real H.264 from libavcodec's libx264 encoder, one Annex B access unit per picture: yuv420p,
// ultrafast, zero latency, one slice per picture and an IDR (with SPS and PPS) every `gop`
// pictures.
class H264TestEncoder {
public:
  H264TestEncoder(int width, int height, int gop = 10);
  bool ok() const { return static_cast<bool>(m_context); }
  // Encodes one picture of a solid colour (in Y'CbCr) with a small moving square.
  std::vector<uint8_t> encode(uint8_t y, uint8_t cb, uint8_t cr);
  // Encodes one picture of a still pattern: blocks of two greys over smooth colour gradients, so
  // that a scaled or shifted copy of it can be told from a wrong one.
  std::vector<uint8_t> encodePattern();

private:
  std::vector<uint8_t> encodeFrame();

  ff::CodecContext m_context;
  ff::Frame m_frame;
  ff::Packet m_packet;
  int64_t m_pts = 0;
};

} // namespace dvr::test
