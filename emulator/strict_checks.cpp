/*
 * Compares a parsed request with the exact form expected of a client and returns one readable text
 * for each deviation; an empty result means none was found. checkRequest() goes through the
 * request line, the headers and the order of requests, then hands a GET_PARAMETER body to
 * checkBody() for its binary fields. What happened earlier on the connection comes in through
 * ConnectionFacts, which is only read here, so the caller has to keep it up to date between
 * requests. Most checks carry on after a deviation, so one request can yield several texts.
 */
#include "strict_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "command_codes.h"

namespace emu {
namespace {

// The limit of nine digits lets callers convert the text with std::stoi or std::stoul without
// overflow. Empty text is refused.
bool allDigits(const std::string &s) {
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string hexByte(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", v & 0xff);
  return b;
}

// Bytes [from, to] of the body must be zero.
void requireZero(const std::vector<uint8_t> &b, size_t from, size_t to, const char *what,
                 std::vector<std::string> &out) {
  // `to` is inclusive, and the scan stops early at the end of a short body. Only the first
  // non-zero byte is reported, so a range yields at most one text.
  for (size_t i = from; i <= to && i < b.size(); ++i) {
    if (b[i] != 0) {
      out.push_back(std::string(what) + ": body byte " + std::to_string(i) + " is " + hexByte(b[i]) +
                    ", expected 0");
      return;
    }
  }
}

// A login text field: the text, then zero bytes only.
void requirePadding(const std::vector<uint8_t> &b, size_t from, const char *what,
                    std::vector<std::string> &out) {
  // The field is 20 bytes wide and is read without a bounds check, so the body length must be
  // checked first, as checkBody() does. A text that fills all 20 bytes needs no zero after it: `i`
  // is then already at the end and the second loop does not run.
  size_t i = from;
  while (i < from + 20 && b[i] != 0) {
    ++i;
  }
  for (; i < from + 20; ++i) {
    if (b[i] != 0) {
      out.push_back(std::string("ASK_LOGIN ") + what + " padding: byte " + std::to_string(i) +
                    " after the text is " + hexByte(b[i]) + ", expected 0");
      return;
    }
  }
}

} // namespace

std::optional<ChannelUrl> parseChannelUrl(const std::string &uri) {
  const std::string scheme = "rtsp://";
  if (uri.compare(0, scheme.size(), scheme) != 0) {
    return std::nullopt;
  }
  const size_t slash = uri.find('/', scheme.size());
  if (slash == std::string::npos) {
    return std::nullopt;
  }
  ChannelUrl u;
  u.host = uri.substr(scheme.size(), slash - scheme.size());
  const std::string rest = uri.substr(slash + 1);
  std::string number;
  if (rest.rfind("Live/Channel=", 0) == 0) {
    u.live = true;
    number = rest.substr(13);
  } else if (rest.rfind("Playback/Channel=", 0) == 0) {
    u.live = false;
    number = rest.substr(17);
  } else {
    return std::nullopt;
  }
  if (!allDigits(number) || number.size() > 3) {
    return std::nullopt;
  }
  u.channel = std::stoi(number);
  return u;
}

// Reads the leading digits and ignores what follows, so "12345678;timeout=60" gives 12345678. More
// than nine digits are refused, which keeps the value within int32_t.
std::optional<int32_t> sessionNumber(const std::string &value) {
  size_t n = 0;
  while (n < value.size() && value[n] >= '0' && value[n] <= '9') {
    ++n;
  }
  if (n == 0 || n > 9) {
    return std::nullopt;
  }
  return static_cast<int32_t>(std::stol(value.substr(0, n)));
}

std::vector<std::string> checkRequest(const Request &r, const ConnectionFacts &f) {
  std::vector<std::string> out;
  const std::string &m = r.method;
  if (r.protocol != "RTSP/1.0") {
    out.push_back("request line ends in \"" + r.protocol + "\", expected RTSP/1.0");
  }
  if (r.bareLineFeeds) {
    out.push_back("header lines end in LF without CR");
  }
  const bool known = m == "OPTIONS" || m == "DESCRIBE" || m == "SETUP" || m == "PLAY" ||
                     m == "GET_PARAMETER";
  // An unknown method skips the URL checks below but still goes through the CSeq check.
  if (!known) {
    out.push_back("unknown method " + m);
  }
  // Request line forms.
  if (m == "OPTIONS") {
    if (r.uri.rfind("rtsp://", 0) != 0 || r.uri.size() == 7 ||
        r.uri.find('/', 7) != std::string::npos) {
      out.push_back("OPTIONS URL \"" + r.uri + "\" is not rtsp://ADDRESS");
    }
  } else if (m == "DESCRIBE" || m == "PLAY" || m == "GET_PARAMETER") {
    const auto u = parseChannelUrl(r.uri);
    if (!u) {
      // A negative f.channel switches the comparison off, so only the form of the URL is checked
      // then.
      out.push_back(m + " URL \"" + r.uri + "\" is not rtsp://ADDRESS/Live|Playback/Channel=N");
    } else if (f.channel >= 0 && u->channel != f.channel) {
      out.push_back(m + " names channel " + std::to_string(u->channel) + " on the connection of channel " +
                    std::to_string(f.channel));
    }
  } else if (m == "SETUP") {
    const size_t colon = r.uri.find(':', 7);
    const size_t slash = r.uri.find('/', 7);
    bool ok = r.uri.rfind("rtsp://", 0) == 0 && colon != std::string::npos &&
              slash != std::string::npos && colon < slash &&
              allDigits(r.uri.substr(colon + 1, slash - colon - 1));
    const std::string control = ok ? r.uri.substr(slash + 1) : std::string();
    if (ok && control != "video" && control != "audio") {
      ok = false;
    }
    if (!ok) {
      out.push_back("SETUP URL \"" + r.uri + "\" is not rtsp://ADDRESS:PORT/video or /audio");
    } else {
      // The Transport value must match as a whole string, so the same parameters in another order
      // are reported. This is checked only for a valid URL, because the control name decides which
      // channel pair is expected.
      const std::string want = std::string("RTP/AVP/TCP;unicast;interleaved=") +
                               (control == "video" ? "0-1" : "2-3");
      const std::string *t = r.header("Transport");
      if (t == nullptr || *t != want) {
        out.push_back("SETUP of " + control + " has Transport \"" + (t ? *t : "") + "\", expected \"" +
                      want + "\"");
      }
    }
    if (!f.described) {
      out.push_back("SETUP before DESCRIBE");
    }
  }
  // CSeq increases on every request of the connection.
  const std::string *cseq = r.header("CSeq");
  if (cseq == nullptr || !allDigits(*cseq)) {
    out.push_back("missing or malformed CSeq");
  } else {
    const uint32_t v = static_cast<uint32_t>(std::stoul(*cseq));
    // A repeated number counts as a deviation as well. Without an earlier CSeq there is nothing to
    // compare with.
    if (f.lastCSeq && v <= *f.lastCSeq) {
      out.push_back("CSeq " + std::to_string(v) + " does not increase (previous " +
                    std::to_string(*f.lastCSeq) + ")");
    }
  }
  if ((m == "OPTIONS" || m == "DESCRIBE" || m == "SETUP" || m == "PLAY") && !r.header("User-Agent")) {
    out.push_back(m + " without User-Agent");
  }
  if (m == "DESCRIBE") {
    const std::string *a = r.header("Accept");
    if (a == nullptr || *a != "application/sdp") {
      out.push_back("DESCRIBE without \"Accept: application/sdp\"");
    }
  }
  if (m == "PLAY" || m == "GET_PARAMETER") {
    const std::string *s = r.header("Session");
    const auto n = s ? sessionNumber(*s) : std::nullopt;
    if (!n) {
      out.push_back(m + " without a numeric Session value");
    } else if (f.channel == 0 && *n != f.ownSession) {
      out.push_back(m + " carries Session " + std::to_string(*n) + ", channel 0 was given " +
                    std::to_string(f.ownSession));
    } else if (f.channel != 0 && f.isChannel0Session && !f.isChannel0Session(*n)) {
      out.push_back(m + " carries Session " + std::to_string(*n) +
                    ", which is not the Session of a channel 0 connection");
    }
    if (!f.setUp) {
      out.push_back(m + " before SETUP");
    }
  }
  if (m == "PLAY") {
    const auto u = parseChannelUrl(r.uri);
    const std::string *range = r.header("Range");
    // Only the start of the Range value is checked: "clock=" for a playback URL, "npt=" for a live
    // one and also for a URL that cannot be parsed.
    const char *want = (u && !u->live) ? "clock=" : "npt=";
    if (range == nullptr || range->rfind(want, 0) != 0) {
      out.push_back(std::string("PLAY without a \"Range: ") + want + "...\" line");
    }
  }
  if (m == "GET_PARAMETER") {
    const std::string *ct = r.header("Content-Type");
    if (ct == nullptr || *ct != "text/parameters") {
      out.push_back("GET_PARAMETER without \"Content-Type: text/parameters\"");
    }
    if (!r.header("Content-Length") || r.contentLengthBad) {
      out.push_back("GET_PARAMETER without a valid Content-Length");
    }
    if (!r.body.empty()) {
      const std::string *s = r.header("Session");
      // Without a numeric Session line, checkBody() gets no number and leaves out its comparison,
      // so the problem already reported above does not appear twice.
      const auto body = checkBody(r.body, f, s ? sessionNumber(*s) : std::nullopt);
      out.insert(out.end(), body.begin(), body.end());
    }
  }
  return out;
}

std::vector<std::string> checkBody(const std::vector<uint8_t> &b, const ConnectionFacts &f,
                                   std::optional<int32_t> headerSession) {
  std::vector<std::string> out;
  // The fields below are read at fixed offsets up to byte 15, so a shorter body cannot be examined
  // further.
  if (b.size() < kBodyHeaderSize) {
    out.push_back("body of " + std::to_string(b.size()) + " bytes is shorter than its 16-byte header");
    return out;
  }
  if (std::memcmp(b.data(), "QEVC", 4) != 0) {
    out.push_back("body magic is not \"QEVC\"");
  }
  // The length field counts the whole body, its 16-byte header included.
  const uint32_t length = le32(&b[4]);
  if (length != b.size()) {
    out.push_back("body length field " + std::to_string(length) + " differs from Content-Length " +
                  std::to_string(b.size()));
  }
  const uint8_t code = b[8];
  const std::string name = commandName(code);
  if (b[9] != 1) {
    out.push_back(name + ": body byte 9 is " + hexByte(b[9]) + ", expected 0x01");
  }
  // The version is checked only when an expected one is known, and only its low byte is compared.
  // Below protocol version 5, ASK_KEEPALIVE and ASK_SEARCHTRANSFER have fixed versions of their
  // own, 2 and 1.
  if (f.expectedVersion) {
    int want = *f.expectedVersion & 0xff;
    if (f.protVersion < 5 && code == ASK_KEEPALIVE) {
      want = 2;
    } else if (f.protVersion < 5 && code == ASK_SEARCHTRANSFER) {
      want = 1;
    }
    if (b[10] != want) {
      out.push_back(name + ": version byte is " + std::to_string(b[10]) + ", expected " +
                    std::to_string(want));
    }
  }
  if (b[11] != 0) {
    out.push_back(name + ": body byte 11 is " + hexByte(b[11]) + ", expected 0");
  }
  // Bytes 12 to 15 repeat the session number in little-endian order, and it must agree with the
  // Session line.
  const int32_t session = static_cast<int32_t>(le32(&b[12]));
  if (headerSession && session != *headerSession) {
    out.push_back(name + ": body session " + std::to_string(session) + " differs from the Session line " +
                  std::to_string(*headerSession));
  }
  const int want = expectedRequestLength(code, f.protVersion);
  // A negative length marks a code with no known layout, so there is nothing more to compare.
  if (want < 0) {
    out.push_back("unknown command code " + hexByte(code));
    return out;
  }
  // This return protects the switch below, which reads fixed offsets and relies on the body having
  // the length its command calls for.
  if (static_cast<int>(b.size()) != want) {
    out.push_back(name + " body is " + std::to_string(b.size()) + " bytes, expected " +
                  std::to_string(want));
    return out;
  }
  if (code != ASK_LOGIN && !f.loggedIn) {
    out.push_back(name + " before a successful ASK_LOGIN");
  }
  switch (code) {
  case ASK_LOGIN:
    // The two text fields lie next to each other: the ID in bytes 16 to 35, the password in bytes
    // 36 to 55.
    requirePadding(b, 16, "ID", out);
    requirePadding(b, 36, "password", out);
    break;
  case ASK_LIVETRANSFER:
  case ASK_AUDIOTRANSFER:
    if (b[16] > 1) {
      out.push_back(name + ": switch byte is " + std::to_string(b[16]) + ", expected 0 or 1");
    }
    requireZero(b, 17, 19, name.c_str(), out);
    break;
  case ASK_PTZCONTROL:
  case ASK_ALARMOUT:
    // Bytes 16 and 17 are not checked; only the two after them must be zero.
    requireZero(b, 18, 19, name.c_str(), out);
    break;
  case ASK_SEARCHTRANSFER: {
    const int cmd = b[24];
    // Values 6, 7 and everything above 17 are reported as unknown.
    const bool known = (cmd >= 0 && cmd <= 5) || (cmd >= 8 && cmd <= 17);
    if (!known) {
      out.push_back("ASK_SEARCHTRANSFER: unknown cmd " + std::to_string(cmd));
    }
    // The command has more than one body layout, told apart by the expected length. Byte 27 must
    // be zero in both; the 36-byte form also needs zeros in 32 to 35, the other one in 25.
    if (want == 36) {
      requireZero(b, 27, 27, name.c_str(), out);
      requireZero(b, 32, 35, name.c_str(), out);
    } else {
      requireZero(b, 25, 25, name.c_str(), out);
      requireZero(b, 27, 27, name.c_str(), out);
    }
    break;
  }
  case ASK_BACKUP:
    requireZero(b, 29, 31, name.c_str(), out);
    break;
  // Other known commands get only the checks made before the switch.
  default:
    break;
  }
  return out;
}

} // namespace emu
