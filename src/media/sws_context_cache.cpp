/*
 * Keeps the last libswscale context for reuse while the request stays the same; the cache owns the
 * returned pointer, which a rebuild makes invalid.
 */
#include "media/sws_context_cache.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace dvr {

SwsContext *SwsContextCache::get(int srcWidth, int srcHeight, int srcFormat, int dstWidth,
                                 int dstHeight, int dstFormat) {
  const std::array<int, 6> key{srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat};
  // After a failed build the context is null, so even an unchanged key tries again.
  if (m_context && key == m_key)
    return m_context.get();
  m_context.reset(sws_getContext(srcWidth, srcHeight, static_cast<AVPixelFormat>(srcFormat),
                                 dstWidth, dstHeight, static_cast<AVPixelFormat>(dstFormat),
                                 SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  m_key = key;
  ++m_builds;
  return m_context.get();
}

} // namespace dvr
