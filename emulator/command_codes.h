#pragma once

#include <cstdint>

// Command and reply codes of the binary bodies carried by GET_PARAMETER.
namespace emu {

enum CommandCode : uint8_t {
  ASK_LOGIN = 0x10,
  REPLY_LOGIN = 0x11,
  ASK_KEEPALIVE = 0x13,
  REPLY_KEEPALIVE = 0x14,
  ASK_LIVETRANSFER = 0x16,
  REPLY_LIVETRANSFER = 0x18,
  ASK_SEARCHTRANSFER = 0x19,
  MSG_RTSP_SEARCHTRANSFER = 0x20,
  ASK_STORLOGDATE = 0x21,
  MSG_RTSP_STORLOGDATE = 0x22,
  ASK_STORLOGINFO = 0x23,
  MSG_RTSP_STORLOGINFO = 0x24,
  ASK_PTZCONTROL = 0x25,
  MSG_RTSP_PTZCONTROL = 0x26,
  ASK_BACKUP = 0x27,
  ASK_ALARMOUT = 0x29,
  REPLY_ALARMOUT = 0x30,
  ASK_AUDIOTRANSFER = 0x31,
  REPLY_AUDIOTRANSFER = 0x32,
};

inline constexpr int kBodyHeaderSize = 16;
inline constexpr int kTimeLineSize = 750;
// Code byte of the unsolicited status event ("QEVV"); the client reads only its motion mask.
inline constexpr uint8_t kEventCode = 0x40;
inline constexpr int kEventBodySize = 144;
inline constexpr int kEventMotionOffset = 136;

// Result byte for a login refused as "unsupported" (any negative value outside -1..-7).
inline constexpr int kRefuseUnsupported = -9;

// Expected request length of a command, or -1 for codes without a fixed length here.
int expectedRequestLength(uint8_t code, int protVersion);
// Name of a command code for log lines ("ASK_LOGIN"), or "code 0x.." for unknown ones.
const char *commandName(uint8_t code);

} // namespace emu
