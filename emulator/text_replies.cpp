/*
 * Builds the RTSP replies and the SDP text as plain strings, sending nothing and keeping no state.
 * Each reply starts from statusAndCSeq, which leaves the header block open, so the builder adds
 * its own headers and then the empty line that ends the block. Values are inserted as given, so
 * callers must pass them without stray line ends. The DESCRIBE body is appended here, while a
 * GET_PARAMETER body is left to the caller.
 */
#include "text_replies.h"

#include <cstdio>

namespace emu {
namespace {
// An empty cseq leaves the CSeq line out, so a request that gave no number can still be answered.
std::string statusAndCSeq(int status, const char *reason, const std::string &cseq) {
  std::string s = "RTSP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
  if (!cseq.empty()) {
    s += "CSeq: " + cseq + "\r\n";
  }
  return s;
}
} // namespace

std::string optionsReply(const std::string &cseq, const OptionsAnnouncement &a) {
  std::string s = statusAndCSeq(200, "OK", cseq);
  s += a.getParameter ? "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER\r\n"
                      : "Public: OPTIONS, DESCRIBE, SETUP, PLAY\r\n";
  if (a.userAgent) {
    char v[8];
    // The remainder limits the number to three digits and zeros pad it: 8 gives 008, and 1008
    // gives 008 too.
    std::snprintf(v, sizeof v, "%03d", a.version % 1000);
    s += std::string("User-Agent: QEVC-") + v + "\r\n";
  }
  return s + "\r\n";
}

std::string sdpFor(const std::string &address, int channel, const std::string &audioSection,
                   int sessionId) {
  std::string s;
  s += "v=0\r\n";
  s += "o=- " + std::to_string(sessionId) + " 1 IN IP4 " + address + "\r\n";
  s += "s=Channel " + std::to_string(channel) + "\r\n";
  s += "c=IN IP4 0.0.0.0\r\n";
  s += "t=0 0\r\n";
  s += "m=video 0 RTP/AVP 96\r\n";
  s += "a=rtpmap:96 H264/90000\r\n";
  s += "a=fmtp:96 packetization-mode=1\r\n";
  s += "a=control:video\r\n";
  if (!audioSection.empty()) {
    // Inserted as is, so audioSection must end in CR LF, or the control line would run into its
    // last attribute.
    s += audioSection;
    s += "a=control:audio\r\n";
  }
  return s;
}

std::string describeReply(const std::string &cseq, const std::string &contentBase,
                          const std::string &sdp) {
  std::string s = statusAndCSeq(200, "OK", cseq);
  s += "Content-Type: application/sdp\r\n";
  s += "Content-Base: " + contentBase + "\r\n";
  // The length counts the bytes of sdp exactly as appended below.
  s += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n";
  return s + sdp;
}

std::string setupReply(const std::string &cseq, const std::string &transport,
                       const std::string &session) {
  std::string s = statusAndCSeq(200, "OK", cseq);
  s += "Transport: " + transport + "\r\n";
  s += "Session: " + session + "\r\n\r\n";
  return s;
}

std::string playReply(const std::string &cseq, const std::string &session, const std::string &range) {
  std::string s = statusAndCSeq(200, "OK", cseq);
  s += "Session: " + session + "\r\n";
  s += "Range: " + range + "\r\n\r\n";
  return s;
}

std::string getParameterReplyHeader(const std::string &cseq, const std::string &session,
                                    size_t bodyLength) {
  std::string s = statusAndCSeq(200, "OK", cseq);
  if (!session.empty()) {
    s += "Session: " + session + "\r\n";
  }
  s += "Content-Type: text/parameters\r\n";
  s += "Content-Length: " + std::to_string(bodyLength) + "\r\n\r\n";
  return s;
}

std::string errorReply(const std::string &cseq, int status, const std::string &reason) {
  return statusAndCSeq(status, reason.c_str(), cseq) + "\r\n";
}

} // namespace emu
