#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Binary bodies carried by GET_PARAMETER requests and replies: a 16-byte header ("QEVC", length,
// command, 1, version, 0, session number) and a per-command payload, little-endian throughout.
namespace dvr {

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

inline constexpr size_t kBodyHeaderSize = 16;
inline constexpr size_t kMaxBodySize = 56; // ASK_LOGIN, the longest request body
inline constexpr size_t kTimeLineSize = 750;
inline constexpr int kBodyMagicLength = 4;

struct tLOGIN_PARAM {
  uint8_t device_type, oem_type, max_channel, user_rights, max_relay, max_sensor, max_audio,
      reserved1;
  uint16_t web_port;
};
struct tLIVE_PARAM {
  uint8_t video, audio, reserved2, reserved3;
};
struct tLOGDATE_PARAM {
  int32_t month;
  int32_t day_mask;
};
struct tTIMEVAL {
  int32_t tv_sec, tv_usec;
};
struct tSEARCH_PARAM {
  int32_t begin_time, end_time;
  uint8_t cmd, reserved1, avi_backup, reserved2;
  tTIMEVAL tv;
};
struct tSEARCH_PARAM2 {
  int32_t begin_time, end_time;
  uint8_t cmd, is_seek, is_iframe_only, reserved;
  int32_t channel_mask;
};
struct tLOGINFO_PARAM {
  int32_t day, dls_begin, dls_end;
  // Allocated on the first time-line reply and kept for the session.
  std::unique_ptr<std::array<uint8_t, kTimeLineSize>> time_line;
};
struct tPTZ_PARAM {
  int8_t cmd, preset_num;
  uint8_t reserved1[2];
};
struct tBACKUP_PARAM {
  int32_t begin_time, end_time, dls_type, dls_time, cmd, connection_id, backup_type;
  tTIMEVAL tv;
  char file_name[260];
};
struct tALARM_PARAM {
  uint8_t channel, onoff, reserved[2];
};
struct tKEEP_ALIVE {
  int32_t live_time;
  uint8_t video, select, sensor, motion, audio, alarm, record, reserved2;
  int32_t hdd_space;
};
// The recorder's status event ("QEVV"); only the motion mask is read from the wire.
struct tEVENT_PARAM {
  uint16_t sensor_in, alarm_out, camera_loss, motion, record;
  uint32_t hdd_space;
  uint8_t quad;
  int32_t dvrtime;
};

// What a request body is built from: the channel's records and the session's values.
struct BodyInputs {
  std::string_view id;
  std::string_view password;
  int32_t protVersion = 0;
  int32_t sessionNumber = 0;
  const tLIVE_PARAM *live = nullptr;
  const tLOGDATE_PARAM *logdate = nullptr;
  const tSEARCH_PARAM *search = nullptr;
  const tSEARCH_PARAM2 *search2 = nullptr;
  const tLOGINFO_PARAM *loginfo = nullptr;
  const tPTZ_PARAM *ptz = nullptr;
  const tBACKUP_PARAM *backup = nullptr;
  const tALARM_PARAM *alarm = nullptr;
};

// The new search-transfer form is used by recorders whose protocol version is above 7.
inline bool isSearchTransfer2(int32_t protVersion) { return protVersion > 7; }

// Body length of a request code (0 for codes without a body).
size_t commandBodyLength(int code, int32_t protVersion);

// Writes the body of `code` into out (zeroed first) and returns its length; 0 for codes without a
// body. `out` must hold kMaxBodySize bytes. Records a code needs must be given in `in`.
size_t buildCommandBody(int code, const BodyInputs &in, uint8_t *out);

// The leading decimal number of a Session value ("12345678;timeout=60" gives 12345678), 0 if none.
int32_t sessionNumber(std::string_view session);

// Login refusal texts: the status text shown and the receive loop's log line.
const char *refusalText(int errorCode);
const char *refusalLogLine(int errorCode);

// A GET_PARAMETER reply body as read from the wire, bounded by its real length.
struct ReplyBody {
  const uint8_t *data = nullptr;
  size_t size = 0;

  bool isCommandReply() const; // "QEVC"
  bool isEventReport() const;  // "QEVV"
  int code() const { return size > 8 ? data[8] : -1; }
  int8_t error() const { return size > 16 ? static_cast<int8_t>(data[16]) : 0; }
  uint32_t lengthField() const;
};

// Reads the login record (bytes 17..23). False when the body is too short to hold it.
bool readLoginReply(const ReplyBody &body, tLOGIN_PARAM &out);
// Copies the keep-alive status by the length field (36: 16 bytes, 32: 12 bytes) and clears motion
// and sensor when the record state is 1 or 5.
void applyKeepAliveReply(const ReplyBody &body, tKEEP_ALIVE &keepalive);
// day_mask from bytes 20..23. False when the body is too short.
bool readLogDateReply(const ReplyBody &body, int32_t &dayMask);
// dls_begin, dls_end and the 750-byte time line (allocated on first use).
bool applyLogInfoReply(const ReplyBody &body, tLOGINFO_PARAM &info);
// The motion mask of an event report (bytes 136..137). False when the body is too short.
bool readEventMotion(const ReplyBody &body, uint16_t &motion);

} // namespace dvr
