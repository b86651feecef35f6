/*
 * Both functions work on masks in which bit n stands for channel n; the request builder also
 * leaves its pruned mask with the caller.
 */
#include "playback_core/search_transfer.h"

#include "playback_core/transport.h"

namespace dvr::transport {

SearchTransferRequest searchTransferRequest(int32_t code, uint8_t cmd, int32_t time, bool newForm,
                                            const std::array<bool, kChannels> &connected,
                                            uint32_t &displayMask) {
  if (newForm) {
    for (int ch = 0; ch < kChannels; ++ch) {
      if (!connected[static_cast<size_t>(ch)])
        displayMask &= ~(1u << ch);
    }
  }
  SearchTransferRequest r;
  r.code = code;
  r.cmd = cmd;
  r.time = time;
  r.channelMask = displayMask;
  r.pause = code == kPaused;
  return r;
}

uint32_t layoutChannelMask(int splitMode, int groupCount) {
  uint32_t mask = 0;
  if (splitMode <= 0)
    return mask;
  const int first = splitMode * groupCount;
  for (int k = first; k < first + splitMode; ++k) {
    // One subtraction does the wrap: splitMode 6 with groupCount 2 gives k 12 to 17, and 16 and 17
    // become channels 0 and 1.
    const int ch = k >= kChannels ? k - kChannels : k;
    if (ch >= 0 && ch < kChannels)
      mask |= 1u << ch;
  }
  return mask;
}

} // namespace dvr::transport
