#pragma once

#include <cstdint>
#include <vector>

#include "command_codes.h"

// Builders of the binary reply bodies the recorder sends inside GET_PARAMETER replies.
namespace emu {

using Bytes = std::vector<uint8_t>;

struct BodyHeaderFields {
  uint8_t version = 8;  // low byte of the announced protocol version
  int32_t session = 0;  // session number of the connection
};

// The 16-byte header with the given magic, total length and code, then room for the payload.
Bytes makeBody(const char magic[4], uint32_t length, uint8_t code, const BodyHeaderFields &h);

struct LoginReplyFields {
  int8_t result = 0;
  uint8_t deviceType = 100;
  uint8_t oemCode = 7;
  uint8_t channelCount = 16;
  uint8_t userRights = 0xff;
  uint16_t webPort = 8080;
};
Bytes loginReply(const LoginReplyFields &f, const BodyHeaderFields &h);

struct KeepAliveFields {
  int32_t liveTime = 0; // recorder clock, Unix seconds
  uint8_t video = 0;
  uint8_t select = 0;
  uint8_t sensor = 0;
  uint8_t motion = 0;
  uint8_t audio = 0;
  uint8_t alarm = 0;
  uint8_t record = 0;
  int32_t hddSpace = 0;
};
// 32 bytes (no hdd_space) for device types up to 199, 36 bytes above.
Bytes keepAliveReply(const KeepAliveFields &f, bool longForm, const BodyHeaderFields &h);

// Replies that carry only the result byte at 16 (20 bytes long).
Bytes resultReply(uint8_t code, int8_t result, const BodyHeaderFields &h);
Bytes logDateReply(int8_t result, uint32_t dayMask, const BodyHeaderFields &h);
Bytes logInfoReply(int8_t result, int32_t dlsBegin, int32_t dlsEnd,
                   const uint8_t (&timeLine)[kTimeLineSize], const BodyHeaderFields &h);
// The status event: "QEVV" magic and the motion mask at bytes 136 and 137.
Bytes eventReport(uint16_t motionMask, const BodyHeaderFields &h);

} // namespace emu
