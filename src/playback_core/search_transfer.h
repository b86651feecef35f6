#pragma once

#include "protocol/session_requests.h"

#include <array>
#include <cstdint>

// What one search-transfer command carries, and which channels it asks for. Pure functions; the
// playback session makes each command under its transfer lock and queues it.
namespace dvr::transport {

inline constexpr int kChannels = 16;

// The command of state `code` at begin time `time` (0: none) with command byte `cmd`. The new form
// (recorders above protocol version 7) also names the channels to play: channels on screen that
// have no connection are first removed from `displayMask` for good. A pause carries no channels
// (and in the old form no begin time).
SearchTransferRequest searchTransferRequest(int32_t code, uint8_t cmd, int32_t time, bool newForm,
                                            const std::array<bool, kChannels> &connected,
                                            uint32_t &displayMask);

// The channels of a layout group: `splitMode` channels from splitMode x groupCount on, wrapping
// past channel 15 to channel 0 (the 9-tile layout's second group is 9 to 15, 0 and 1).
uint32_t layoutChannelMask(int splitMode, int groupCount);

} // namespace dvr::transport
