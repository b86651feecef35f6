#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Playback times: Unix seconds of the recorder's wall clock, read as UTC everywhere (the
// computer's time zone plays no part). 0 means "unknown".
namespace dvr::transport {

// The go-to begin time: the picked day (00:00:00 UTC, 0 when none is picked) plus the typed hour,
// minute and second, used as typed (out-of-range and negative values shift the time). nullopt when
// the sum does not fit the recorder's signed 32-bit time field: sending a wrapped time would play
// some other moment.
std::optional<int32_t> goToTime(int64_t day, int64_t hour, int64_t minute, int64_t second);

// What the playback clock shows for the channels' times in state `code`: the furthest known time
// in the direction of play (the largest forward, the smallest in reverse) and, while nothing
// moves, the first known time. 0 when no channel has a time.
int32_t playbackClockTime(std::span<const int32_t> channelTimes, int32_t code);

} // namespace dvr::transport
