#pragma once

#include "media/ffmpeg_handles.h"

#include <cstdint>
#include <vector>

namespace dvr::test {

// Real H.264 from libavcodec's libx264 encoder, one Annex B access unit per picture: yuv420p,
// zero latency, `slices` slices per picture and an IDR (with SPS and PPS) every `gop` pictures.
// The preset picks the tools and so the profile and parameter sets: "ultrafast" gives
// Constrained Baseline with CAVLC, "medium" High profile with CABAC and 8x8 transforms.
class H264TestEncoder {
public:
  H264TestEncoder(int width, int height, int gop = 10, int slices = 1,
                  const char *preset = "ultrafast");
  bool ok() const { return static_cast<bool>(m_context); }
  // Encodes one picture of a solid colour (in Y'CbCr) with a small moving square.
  std::vector<uint8_t> encode(uint8_t y, uint8_t cb, uint8_t cr);
  // Encodes one picture of a still pattern: blocks of two greys over smooth colour gradients, so
  // that a scaled or shifted copy of it can be told from a wrong one.
  std::vector<uint8_t> encodePattern();
  // The same with the bottom half in a second colour: a lost lower slice shows as the wrong
  // colour there, where concealment of a solid picture would hide it.
  std::vector<uint8_t> encodeTwoTone(const uint8_t top[3], const uint8_t bottom[3]);

private:
  std::vector<uint8_t> encodeFrame();

  ff::CodecContext m_context;
  ff::Frame m_frame;
  ff::Packet m_packet;
  int64_t m_pts = 0;
};

} // namespace dvr::test
