/*
 * Lays out the recorder's binary replies as byte vectors, and gives the expected length and
 * printable name of request codes. Each reply builder gets a zero-filled buffer with a finished
 * 16-byte header from makeBody(), then writes its own fields at fixed offsets behind it. Bytes
 * that a builder does not set therefore go out as zero.
 */
#include "reply_bodies.h"

#include <cstring>

#include "byte_order.h"

namespace emu {

int expectedRequestLength(uint8_t code, int protVersion) {
  switch (code) {
  case ASK_LOGIN:
    return 56;
  case ASK_KEEPALIVE:
    return 16;
  case ASK_LIVETRANSFER:
  case ASK_STORLOGDATE:
  case ASK_STORLOGINFO:
  case ASK_PTZCONTROL:
  case ASK_ALARMOUT:
  case ASK_AUDIOTRANSFER:
    return 20;
  case ASK_SEARCHTRANSFER:
    // The longer form starts at version 8: version 7 gives 28 and version 8 gives 36.
    return protVersion > 7 ? 36 : 28;
  case ASK_BACKUP:
    return 32;
  default:
    // No length is known for other codes; callers must treat -1 as unknown and not as a size.
    return -1;
  }
}

const char *commandName(uint8_t code) {
  switch (code) {
  case ASK_LOGIN: return "ASK_LOGIN";
  case ASK_KEEPALIVE: return "ASK_KEEPALIVE";
  case ASK_LIVETRANSFER: return "ASK_LIVETRANSFER";
  case ASK_SEARCHTRANSFER: return "ASK_SEARCHTRANSFER";
  case ASK_STORLOGDATE: return "ASK_STORLOGDATE";
  case ASK_STORLOGINFO: return "ASK_STORLOGINFO";
  case ASK_PTZCONTROL: return "ASK_PTZCONTROL";
  case ASK_BACKUP: return "ASK_BACKUP";
  case ASK_ALARMOUT: return "ASK_ALARMOUT";
  case ASK_AUDIOTRANSFER: return "ASK_AUDIOTRANSFER";
  default: return "unknown command";
  }
}

Bytes makeBody(const char magic[4], uint32_t length, uint8_t code, const BodyHeaderFields &h) {
  // A length below the header size is raised to it, so the header writes below stay in bounds. The
  // length field is taken from the buffer, so a request for 10 yields 16 bytes that also say 16.
  Bytes b(length < kBodyHeaderSize ? kBodyHeaderSize : length, 0);
  std::memcpy(b.data(), magic, 4);
  putLe32(&b[4], static_cast<uint32_t>(b.size()));
  b[8] = code;
  b[9] = 1;
  b[10] = h.version;
  b[11] = 0;
  putLe32(&b[12], static_cast<uint32_t>(h.session));
  return b;
}

Bytes loginReply(const LoginReplyFields &f, const BodyHeaderFields &h) {
  Bytes b = makeBody("QEVC", 24, REPLY_LOGIN, h);
  b[16] = static_cast<uint8_t>(f.result);
  // A negative result leaves bytes 17 to 23 at zero, so a refused login carries no device details.
  if (f.result >= 0) {
    b[17] = f.deviceType;
    b[18] = f.oemCode;
    b[19] = f.channelCount;
    b[20] = f.userRights;
    putLe16(&b[22], f.webPort);
  }
  return b;
}

Bytes keepAliveReply(const KeepAliveFields &f, bool longForm, const BodyHeaderFields &h) {
  Bytes b = makeBody("QEVC", longForm ? 36 : 32, REPLY_KEEPALIVE, h);
  putLe32(&b[20], static_cast<uint32_t>(f.liveTime));
  b[24] = f.video;
  b[25] = f.select;
  b[26] = f.sensor;
  b[27] = f.motion;
  b[28] = f.audio;
  b[29] = f.alarm;
  b[30] = f.record;
  // The short form ends at byte 31, so writing at 32 without this test would run past the buffer.
  if (longForm) {
    putLe32(&b[32], static_cast<uint32_t>(f.hddSpace));
  }
  return b;
}

Bytes resultReply(uint8_t code, int8_t result, const BodyHeaderFields &h) {
  Bytes b = makeBody("QEVC", 20, code, h);
  // The sign survives as two's complement: -1 is sent as 0xff.
  b[16] = static_cast<uint8_t>(result);
  return b;
}

Bytes logDateReply(int8_t result, uint32_t dayMask, const BodyHeaderFields &h) {
  Bytes b = makeBody("QEVC", 24, MSG_RTSP_STORLOGDATE, h);
  b[16] = static_cast<uint8_t>(result);
  putLe32(&b[20], dayMask);
  return b;
}

Bytes logInfoReply(int8_t result, int32_t dlsBegin, int32_t dlsEnd,
                   const uint8_t (&timeLine)[kTimeLineSize], const BodyHeaderFields &h) {
  Bytes b = makeBody("QEVC", 28 + kTimeLineSize, MSG_RTSP_STORLOGINFO, h);
  b[16] = static_cast<uint8_t>(result);
  putLe32(&b[20], static_cast<uint32_t>(dlsBegin));
  putLe32(&b[24], static_cast<uint32_t>(dlsEnd));
  // timeLine is a reference to an array of exactly kTimeLineSize bytes, so a caller cannot pass a
  // shorter one, and the copy fills the body to its end.
  std::memcpy(&b[28], timeLine, kTimeLineSize);
  return b;
}

Bytes eventReport(uint16_t motionMask, const BodyHeaderFields &h) {
  // Unlike the other bodies, this one has the magic "QEVV"; apart from header and mask it is all
  // zeros.
  Bytes b = makeBody("QEVV", kEventBodySize, kEventCode, h);
  putLe16(&b[kEventMotionOffset], motionMask);
  return b;
}

} // namespace emu
