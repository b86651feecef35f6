#pragma once

#include <cstdint>
#include <vector>

// The test picture of a channel: its number (channel index + 1) drawn large over a grid, and a
// box that circles the centre once per loop. A PTZ view pans and zooms the scene.
namespace emu {

struct PtzView {
  double panX = 0; // scene widths, positive = right
  double panY = 0; // scene heights, positive = down
  double zoom = 1; // 1 = whole scene
  bool operator==(const PtzView &) const = default;
};

struct YuvPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v; // planar 4:2:0
};

// Draws frame `frameIndex` of a loop of `loopFrames` frames for channel `channelIndex` (0-based).
void drawChannelPicture(YuvPicture &pic, int width, int height, int channelIndex, int frameIndex,
                        int loopFrames, const PtzView &view);

} // namespace emu
