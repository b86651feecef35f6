/*
 * Packs command requests into fixed little-endian byte layouts and unpacks the matching reply
 * bodies into records. A request goes through buildCommandBody, which takes the size from
 * commandBodyLength, writes the header and fills the payload from the input record that belongs to
 * the code. A reply comes in as a ReplyBody, and the readers compare the received size with the
 * offsets they need before reading a field. No state is kept between calls. The keep-alive and
 * log-info readers update a record owned by the caller, so fields that a reply does not carry keep
 * their earlier values.
 */
#include "protocol/command_bodies.h"

#include "protocol/wire_bytes.h"

#include <algorithm>
#include <cstring>

namespace dvr {

using namespace wire;

// Lengths include the 16-byte header: ASK_LOGIN is 16 plus two 20-byte texts, and ASK_KEEPALIVE is
// a header alone. No value may exceed kMaxBodySize, because buildCommandBody clears only that
// much.
size_t commandBodyLength(int code, int32_t protVersion) {
  switch (code) {
  case ASK_LOGIN:
    return 56;
  case ASK_KEEPALIVE:
    return 16;
  case ASK_SEARCHTRANSFER:
    // The longer form has a 20-byte payload of which the builder fills 16, so its last four bytes
    // stay zero; the shorter form fills all 12.
    return isSearchTransfer2(protVersion) ? 36 : 28;
  case ASK_BACKUP:
    return 32;
  case ASK_LIVETRANSFER:
  case ASK_STORLOGDATE:
  case ASK_STORLOGINFO:
  case ASK_PTZCONTROL:
  case ASK_ALARMOUT:
  case ASK_AUDIOTRANSFER:
    return 20;
  default:
    return 0;
  }
}

namespace {

// Below version 5 two codes carry a fixed number: with version 4 a keep-alive sends 2, while a
// login sends 4.
uint8_t versionByte(int code, int32_t protVersion) {
  if (protVersion < 5) {
    if (code == ASK_KEEPALIVE) return 2;
    if (code == ASK_SEARCHTRANSFER) return 1;
  }
  return static_cast<uint8_t>(protVersion & 0xFF);
}

// Copies up to 20 bytes of a text; shorter texts stay padded with the zeroed bytes.
void putCredential(uint8_t *out, std::string_view text) {
  // A text of 20 or more characters fills the field completely, with no closing zero.
  std::memcpy(out, text.data(), std::min<size_t>(text.size(), 20));
}

} // namespace

size_t buildCommandBody(int code, const BodyInputs &in, uint8_t *out) {
  // Clearing comes first because short credentials and absent records rely on the zeros. It also
  // runs for codes without a body, so the buffer must have its full size even then.
  std::memset(out, 0, kMaxBodySize);
  const size_t length = commandBodyLength(code, in.protVersion);
  if (length == 0) {
    return 0;
  }
  std::memcpy(out, "QEVC", 4);
  putLe32(out + 4, static_cast<uint32_t>(length));
  out[8] = static_cast<uint8_t>(code);
  out[9] = 1;
  out[10] = versionByte(code, in.protVersion);
  out[11] = 0;
  putLe32(out + 12, static_cast<uint32_t>(in.sessionNumber));
  uint8_t *p = out + kBodyHeaderSize;

  switch (code) {
  case ASK_LOGIN:
    putCredential(p, in.id);
    putCredential(p + 20, in.password);
    break;
  case ASK_LIVETRANSFER:
    // A null record leaves the payload zero, but the full length is still returned. This code and
    // ASK_AUDIOTRANSFER share one record and take different bytes of it.
    if (in.live) p[0] = in.live->video;
    break;
  case ASK_AUDIOTRANSFER:
    if (in.live) p[0] = in.live->audio;
    break;
  case ASK_SEARCHTRANSFER:
    // This must be the same test as in commandBodyLength, or the length field would describe the
    // other layout.
    if (isSearchTransfer2(in.protVersion)) {
      if (in.search2) {
        putLe32(p, static_cast<uint32_t>(in.search2->begin_time));
        putLe32(p + 4, static_cast<uint32_t>(in.search2->end_time));
        p[8] = in.search2->cmd;
        p[9] = in.search2->is_seek;
        p[10] = in.search2->is_iframe_only;
        p[11] = in.search2->reserved;
        putLe32(p + 12, static_cast<uint32_t>(in.search2->channel_mask));
      }
    } else if (in.search) {
      putLe32(p, static_cast<uint32_t>(in.search->begin_time));
      putLe32(p + 4, static_cast<uint32_t>(in.search->end_time));
      p[8] = in.search->cmd;
      p[9] = in.search->reserved1;
      p[10] = in.search->avi_backup;
      p[11] = in.search->reserved2;
    }
    break;
  case ASK_STORLOGDATE:
    if (in.logdate) putLe32(p, static_cast<uint32_t>(in.logdate->month));
    break;
  case ASK_STORLOGINFO:
    if (in.loginfo) putLe32(p, static_cast<uint32_t>(in.loginfo->day));
    break;
  case ASK_PTZCONTROL:
    if (in.ptz) {
      // The casts keep the bit pattern, so -1 is sent as 0xFF.
      p[0] = static_cast<uint8_t>(in.ptz->cmd);
      p[1] = static_cast<uint8_t>(in.ptz->preset_num);
    }
    break;
  case ASK_BACKUP:
    if (in.backup) {
      putLe32(p, static_cast<uint32_t>(in.backup->begin_time));
      putLe32(p + 4, static_cast<uint32_t>(in.backup->end_time));
      // The wire order differs from the struct: connection_id precedes cmd, which shrinks to one
      // byte.
      putLe32(p + 8, static_cast<uint32_t>(in.backup->connection_id));
      p[12] = static_cast<uint8_t>(in.backup->cmd);
    }
    break;
  case ASK_ALARMOUT:
    if (in.alarm) {
      p[0] = in.alarm->channel;
      p[1] = in.alarm->onoff;
      p[2] = in.alarm->reserved[0];
      p[3] = in.alarm->reserved[1];
    }
    break;
  default:
    break;
  }
  return length;
}

int32_t sessionNumber(std::string_view session) {
  int64_t value = 0;
  size_t i = 0;
  bool negative = false;
  while (i < session.size() && (session[i] == ' ' || session[i] == '\t')) ++i;
  if (i < session.size() && (session[i] == '-' || session[i] == '+')) {
    negative = session[i] == '-';
    ++i;
  }
  for (; i < session.size() && session[i] >= '0' && session[i] <= '9'; ++i) {
    value = value * 10 + (session[i] - '0');
    // The value is at most 0xFFFFFFFF before each step, so the next digit cannot overflow 64 bits.
    // For "42949672961" the loop stops at 4294967296, whose low 32 bits are 0, and the final 1 is
    // not read.
    if (value > 0xFFFFFFFFLL) {
      break; // out of range: keep the low 32 bits of what was read so far, as a wrap would
    }
  }
  const auto wrapped = static_cast<uint32_t>(value & 0xFFFFFFFFLL);
  const auto number = static_cast<int32_t>(wrapped);
  // Negating as unsigned avoids signed overflow: "-2147483648" gives 0x80000000 both before and
  // after.
  return negative ? static_cast<int32_t>(0u - wrapped) : number;
}

// Codes outside -7 to -1, including 0, get the default text, so call this only once a refusal is
// known.
const char *refusalText(int errorCode) {
  switch (errorCode) {
  case -1: return "Invalid device";
  case -2: return "Invalid ID";
  case -3: return "Invalid Password";
  case -4: return "Max connection";
  case -5: return "Local user access";
  case -6: return "Another user access";
  case -7: return "Client access off";
  default: return "Unsupported DVR";
  }
}

const char *refusalLogLine(int errorCode) {
  switch (errorCode) {
  case -1: return "Invalid device or wrong channel...";
  case -2: return "ID is incorrect...";
  case -3: return "Password is incorrect...";
  case -4: return "Max client connection...";
  case -5: return "Local priority user access...";
  case -6: return "Remote priority user access...";
  case -7: return "Client access off...";
  default: return "Unsupported DVR...";
  }
}

bool ReplyBody::isCommandReply() const { return size >= 4 && std::memcmp(data, "QEVC", 4) == 0; }
bool ReplyBody::isEventReport() const { return size >= 4 && std::memcmp(data, "QEVV", 4) == 0; }
// The 0 for a short body matches neither length that applyKeepAliveReply accepts.
uint32_t ReplyBody::lengthField() const { return size >= 8 ? getLe32(data + 4) : 0; }

bool readLoginReply(const ReplyBody &body, tLOGIN_PARAM &out) {
  if (body.size < 24) {
    return false;
  }
  // The reset zeroes the fields that this reply does not fill, such as max_relay.
  out = tLOGIN_PARAM{};
  out.device_type = body.data[17];
  out.oem_type = body.data[18];
  out.max_channel = body.data[19];
  out.user_rights = body.data[20];
  out.web_port = getLe16(body.data + 22);
  return true;
}

void applyKeepAliveReply(const ReplyBody &body, tKEEP_ALIVE &keepalive) {
  const uint32_t length = body.lengthField();
  // Copy only what the recorder said it sent and what actually arrived.
  if ((length == 36 && body.size >= 36) || (length == 32 && body.size >= 32)) {
    const uint8_t *p = body.data + 20;
    keepalive.live_time = static_cast<int32_t>(getLe32(p));
    keepalive.video = p[4];
    keepalive.select = p[5];
    keepalive.sensor = p[6];
    keepalive.motion = p[7];
    keepalive.audio = p[8];
    keepalive.alarm = p[9];
    keepalive.record = p[10];
    keepalive.reserved2 = p[11];
    if (length == 36) {
      keepalive.hdd_space = static_cast<int32_t>(getLe32(p + 12));
    }
  }
  // This runs even when nothing was copied, and then acts on the record state stored earlier.
  if (keepalive.record == 1 || keepalive.record == 5) {
    keepalive.motion = 0;
    keepalive.sensor = 0;
  }
}

bool readLogDateReply(const ReplyBody &body, int32_t &dayMask) {
  if (body.size < 24) {
    return false;
  }
  dayMask = static_cast<int32_t>(getLe32(body.data + 20));
  return true;
}

bool applyLogInfoReply(const ReplyBody &body, tLOGINFO_PARAM &info) {
  if (body.size < 28) {
    return false;
  }
  info.dls_begin = static_cast<int32_t>(getLe32(body.data + 20));
  info.dls_end = static_cast<int32_t>(getLe32(body.data + 24));
  if (!info.time_line) {
    info.time_line = std::make_unique<std::array<uint8_t, kTimeLineSize>>();
    info.time_line->fill(0);
  }
  // A short reply fills what it carries; the rest of the time line stays as it was.
  const size_t available = std::min(kTimeLineSize, body.size - 28);
  std::memcpy(info.time_line->data(), body.data + 28, available);
  return true;
}

bool readEventMotion(const ReplyBody &body, uint16_t &motion) {
  if (body.size < 138) {
    return false;
  }
  motion = getLe16(body.data + 136);
  return true;
}

} // namespace dvr
