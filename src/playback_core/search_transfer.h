#pragma once

#include "protocol/command_bodies.h"

#include <array>
#include <cstdint>

// What one search-transfer command carries, and which channels it asks for. Pure functions over
// channel 0's records; the session fills them under its transfer lock and sends them.
namespace dvr::transport {

inline constexpr int kChannels = 16;

// Channel 0's records for a command of state `code` at begin time `time` (0: none) with command
// byte `cmd`. The new form (recorders above protocol version 7) also names the channels to play:
// channels on screen that have no connection are first removed from `displayMask` for good, and a
// pause carries an empty mask. The old form is all zero apart from its begin time (none for a
// pause) and command byte.
void fillSearchTransfer(int32_t code, uint8_t cmd, int32_t time, bool newForm,
                        const std::array<bool, kChannels> &connected, uint32_t &displayMask,
                        tSEARCH_PARAM &oldForm, tSEARCH_PARAM2 &newFormRecord);

// The channels of a layout group: `splitMode` channels from splitMode x groupCount on, wrapping
// past channel 15 to channel 0 (the 9-tile layout's second group is 9 to 15, 0 and 1).
uint32_t layoutChannelMask(int splitMode, int groupCount);

} // namespace dvr::transport
