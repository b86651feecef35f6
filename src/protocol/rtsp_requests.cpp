/*
 * Builds request text line by line in the caller's buffer through LineWriter. Each builder writes
 * the request line, then the headers, then an empty line that ends the header, and returns what
 * finish() reports. An overflow is sticky: later writes do nothing, so builders need no check
 * after each line and only the final result has to be tested.
 */
#include "protocol/rtsp_requests.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace dvr {
namespace {

// Appends CR LF terminated lines to a fixed buffer and remembers whether anything did not fit.
class LineWriter {
public:
  LineWriter(uint8_t *buf, size_t capacity) : m_buf(buf), m_capacity(capacity) {
    std::memset(m_buf, 0, m_capacity);
  }

  __attribute__((format(printf, 2, 3))) void line(const char *fmt, ...) {
    if (m_overflow) return;
    va_list args;
    va_start(args, fmt);
    // vsnprintf returns the length the whole text needs, even when it had to cut it, which is how
    // the next test detects a line that does not fit.
    const int n = std::vsnprintf(reinterpret_cast<char *>(m_buf) + m_used, m_capacity - m_used,
                                 fmt, args);
    va_end(args);
    // The 2 is for CR LF. With 260 bytes and nothing used, 258 characters just fit; the CR then
    // overwrites vsnprintf's terminator, so a full buffer has no NUL and the returned length must
    // be used.
    if (n < 0 || m_used + static_cast<size_t>(n) + 2 > m_capacity) {
      m_overflow = true;
      return;
    }
    m_used += static_cast<size_t>(n);
    m_buf[m_used++] = '\r';
    m_buf[m_used++] = '\n';
  }

  void bytes(const uint8_t *data, size_t length) {
    // Returning on zero length keeps a null body away from memcpy.
    if (m_overflow || length == 0) return;
    if (m_used + length > m_capacity) {
      m_overflow = true;
      return;
    }
    std::memcpy(m_buf + m_used, data, length);
    m_used += length;
  }

  int finish() {
    if (m_overflow) {
      // Wiping the buffer leaves no half-written request behind for a caller to send.
      std::memset(m_buf, 0, m_capacity);
      return -1;
    }
    return static_cast<int>(m_used);
  }

private:
  uint8_t *m_buf;
  size_t m_capacity;
  size_t m_used = 0;
  bool m_overflow = false;
};

// printf's %.*s takes an int length; the views here are bounded by 260-byte fields.
int len(std::string_view s) { return static_cast<int>(s.size()); }

// A mode outside 0..2 gives an empty word instead of reading past the table; the URL then holds
// two slashes in a row before "Channel=".
const char *modeWord(int islive) { return (islive >= 0 && islive <= 2) ? _dvr_mode[islive] : ""; }

} // namespace

int buildOptionsRequest(uint8_t *buf, size_t capacity, const RequestTarget &t) {
  LineWriter w(buf, capacity);
  w.line("OPTIONS rtsp://%.*s RTSP/1.0", len(t.address), t.address.data());
  w.line("CSeq: %d", static_cast<int>(t.cseq));
  w.line("User-Agent: %s", _USER_AGENT);
  // An empty line adds just CR LF, which after the previous line's CR LF forms the CR LF CR LF
  // that closes the header.
  w.line("%s", "");
  return w.finish();
}

int buildDescribeRequest(uint8_t *buf, size_t capacity, const RequestTarget &t) {
  LineWriter w(buf, capacity);
  w.line("DESCRIBE rtsp://%.*s/%s/Channel=%d RTSP/1.0", len(t.address), t.address.data(),
         modeWord(t.islive), t.channel);
  w.line("CSeq: %d", static_cast<int>(t.cseq));
  w.line("Accept: application/sdp");
  w.line("User-Agent: %s", _USER_AGENT);
  w.line("%s", "");
  return w.finish();
}

int buildSetupRequest(uint8_t *buf, size_t capacity, const RequestTarget &t,
                      std::string_view control) {
  LineWriter w(buf, capacity);
  w.line("SETUP rtsp://%.*s:%d/%.*s RTSP/1.0", len(t.address), t.address.data(), t.port,
         len(control), control.data());
  w.line("CSeq: %d", static_cast<int>(t.cseq));
  // Any name without "video" in it takes 2-3. The pairs must agree with the channel table in
  // findNextItem, which sorts packets into video and audio by these numbers.
  if (control.find("video") != std::string_view::npos) {
    w.line("Transport: RTP/AVP/TCP;unicast;interleaved=0-1");
  } else {
    w.line("Transport: RTP/AVP/TCP;unicast;interleaved=2-3");
  }
  w.line("User-Agent: %s", _USER_AGENT);
  w.line("%s", "");
  return w.finish();
}

int buildGetParameterRequest(uint8_t *buf, size_t capacity, const RequestTarget &t,
                             std::string_view session, const uint8_t *body, size_t bodyLength) {
  LineWriter w(buf, capacity);
  w.line("GET_PARAMETER rtsp://%.*s/%s/Channel=%d RTSP/1.0", len(t.address), t.address.data(),
         modeWord(t.islive), t.channel);
  w.line("CSeq: %u", t.cseq);
  w.line("Content-Type: text/parameters");
  w.line("Session: %.*s", len(session), session.data());
  w.line("Content-Length: %d", static_cast<int>(bodyLength));
  w.line("%s", "");
  // The body goes in after the empty line and without a CR LF of its own, so the Content-Length
  // above counts exactly these bytes.
  w.bytes(body, bodyLength);
  return w.finish();
}

int buildPlayRequest(uint8_t *buf, size_t capacity, const RequestTarget &t,
                     std::string_view session) {
  LineWriter w(buf, capacity);
  w.line("PLAY rtsp://%.*s/%s/Channel=%d RTSP/1.0", len(t.address), t.address.data(),
         modeWord(t.islive), t.channel);
  w.line("CSeq: %u", t.cseq);
  w.line("Session: %.*s", len(session), session.data());
  // Only mode 1, "Live", asks for an open-ended range from zero; the other modes send a fixed
  // clock range.
  if (t.islive == 1) {
    w.line("Range: npt=0.000-");
  } else {
    w.line("Range: clock=20000105T001500Z-20000123T181343Z");
  }
  w.line("User-Agent: %s", _USER_AGENT);
  w.line("%s", "");
  return w.finish();
}

} // namespace dvr
