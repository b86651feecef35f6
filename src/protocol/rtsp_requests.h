#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Text of the RTSP-style requests. Each builder writes the whole request (text, then for
// GET_PARAMETER the binary body) into a fixed buffer and returns its length, or -1 when it would
// not fit; nothing is ever written past `capacity`.
namespace dvr {

inline constexpr size_t kSendBufferSize = 260;
inline constexpr const char *_USER_AGENT = "QEV client for Mac by network team";
// URL mode words, indexed by m_islive.
inline constexpr const char *_dvr_mode[3] = {"Playback", "Live", "Backup"};

// What a request's URL and CSeq line carry.
struct RequestTarget {
  std::string_view address; // m_dvr_addr
  int port = 0;             // m_dvr_port, only in SETUP
  int islive = 1;           // picks the mode word
  int channel = 0;          // m_ch
  uint32_t cseq = 0;        // already incremented
};

int buildOptionsRequest(uint8_t *buf, size_t capacity, const RequestTarget &t);
int buildDescribeRequest(uint8_t *buf, size_t capacity, const RequestTarget &t);
// `control` is the track's control string; a "video" track takes interleave channels 0-1.
int buildSetupRequest(uint8_t *buf, size_t capacity, const RequestTarget &t,
                      std::string_view control);
// `session` is channel 0's Session value; body may be null with bodyLength 0.
int buildGetParameterRequest(uint8_t *buf, size_t capacity, const RequestTarget &t,
                             std::string_view session, const uint8_t *body, size_t bodyLength);
int buildPlayRequest(uint8_t *buf, size_t capacity, const RequestTarget &t,
                     std::string_view session);

} // namespace dvr
