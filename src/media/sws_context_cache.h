#pragma once

#include "media/ffmpeg_handles.h"

#include <array>
#include <cstdint>

namespace dvr {

// One libswscale context for one conversion, rebuilt only when a size or pixel format changes.
// sws_getCachedContext cannot be trusted with that: libswscale adds flags of its own while it
// builds a context (full horizontal chroma interpolation for an odd output width, a 16-tile
// wall's 473-pixel tiles), so a context asked for again with the flags first given never
// matches and was built anew for every picture.
class SwsContextCache {
public:
  // The context from `srcFormat` at srcWidth x srcHeight to `dstFormat` at dstWidth x dstHeight
  // (fast bilinear), or nullptr when libswscale cannot make one.
  SwsContext *get(int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight,
                  int dstFormat);
  // How many contexts have been built: a test's and a profile's figure.
  uint64_t builds() const { return m_builds; }

private:
  ff::Sws m_context;
  std::array<int, 6> m_key{};
  uint64_t m_builds = 0;
};

} // namespace dvr
