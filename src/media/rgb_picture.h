#pragma once

#include <cstdint>
#include <vector>

namespace dvr {

// A packed RGB24 picture as the decoder leaves it for the render thread. The storage grows to the
// largest picture seen and is then reused, so a steady stream allocates nothing per frame.
struct RgbPicture {
  std::vector<uint8_t> pixels;
  int width = 0; // 0 = no picture
  int height = 0;
  int stride = 0;        // bytes per row
  int64_t arrivalNs = 0; // steady-clock arrival of the frame's last packet
};

} // namespace dvr
