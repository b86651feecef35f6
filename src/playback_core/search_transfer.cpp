#include "playback_core/search_transfer.h"

#include "playback_core/transport.h"

namespace dvr::transport {

void fillSearchTransfer(int32_t code, uint8_t cmd, int32_t time, bool newForm,
                        const std::array<bool, kChannels> &connected, uint32_t &displayMask,
                        tSEARCH_PARAM &oldForm, tSEARCH_PARAM2 &newFormRecord) {
  if (newForm) {
    newFormRecord.begin_time = time;
    newFormRecord.end_time = 0;
    newFormRecord.cmd = cmd;
    newFormRecord.is_seek = 0;
    newFormRecord.is_iframe_only = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
      if (!connected[static_cast<size_t>(ch)])
        displayMask &= ~(1u << ch);
    }
    newFormRecord.channel_mask = code == kPaused ? 0 : static_cast<int32_t>(displayMask);
    return;
  }
  oldForm = tSEARCH_PARAM{};
  oldForm.begin_time = code == kPaused ? 0 : time;
  oldForm.cmd = cmd;
}

uint32_t layoutChannelMask(int splitMode, int groupCount) {
  uint32_t mask = 0;
  if (splitMode <= 0)
    return mask;
  const int first = splitMode * groupCount;
  for (int k = first; k < first + splitMode; ++k) {
    const int ch = k >= kChannels ? k - kChannels : k;
    if (ch >= 0 && ch < kChannels)
      mask |= 1u << ch;
  }
  return mask;
}

} // namespace dvr::transport
