/*
 * Compares the RTSP requests the client builds with the exact text expected on the wire. Each
 * builder writes into a buffer of the caller's and returns the number of bytes written, or -1 when
 * the request does not fit. The first tests cover the content: the address line, the headers by
 * mode and track, and a binary body. The last one covers the buffer's limit, with guard bytes
 * behind it.
 */
#include "protocol/rtsp_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <string>

namespace dvr {
namespace {

// Takes the length as given, so a refused build (-1) must be caught first: converted to size_t it
// would become an enormous size.
std::string asText(const uint8_t *buf, int length) {
  return std::string(reinterpret_cast<const char *>(buf), static_cast<size_t>(length));
}

struct RequestCase {
  const char *name;
  // Gives builders with different parameters one shape; the lambdas supply the buffer size and,
  // for SETUP, the track.
  std::function<int(uint8_t *, const RequestTarget &)> build;
  RequestTarget target;
  const char *expected;
};

TEST(RequestText, EveryRequestHasItsExactBytes) {
  // The third value selects the path, 1 for /Live/ and 0 for /Playback/; the fourth is the channel
  // and the last the CSeq number.
  const RequestTarget live{"10.1.2.3", 5445, 1, 5, 42};
  const RequestTarget playback{"dvr.example", 554, 0, 0, 7};
  const std::string ua = "User-Agent: QEV client for Mac by network team\r\n";
  const RequestCase cases[] = {
      {"OPTIONS", [](uint8_t *b, const RequestTarget &t) { return buildOptionsRequest(b, 260, t); },
       live, "OPTIONS rtsp://10.1.2.3 RTSP/1.0\r\nCSeq: 42\r\n"},
      {"DESCRIBE live",
       [](uint8_t *b, const RequestTarget &t) { return buildDescribeRequest(b, 260, t); }, live,
       "DESCRIBE rtsp://10.1.2.3/Live/Channel=5 RTSP/1.0\r\nCSeq: 42\r\nAccept: application/sdp\r\n"},
      {"DESCRIBE playback",
       [](uint8_t *b, const RequestTarget &t) { return buildDescribeRequest(b, 260, t); },
       playback,
       "DESCRIBE rtsp://dvr.example/Playback/Channel=0 RTSP/1.0\r\nCSeq: 7\r\n"
       "Accept: application/sdp\r\n"},
      {"SETUP video",
       [](uint8_t *b, const RequestTarget &t) { return buildSetupRequest(b, 260, t, "video"); },
       live,
       "SETUP rtsp://10.1.2.3:5445/video RTSP/1.0\r\nCSeq: 42\r\n"
       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"},
      {"SETUP audio",
       [](uint8_t *b, const RequestTarget &t) { return buildSetupRequest(b, 260, t, "trackID=2"); },
       live,
       "SETUP rtsp://10.1.2.3:5445/trackID=2 RTSP/1.0\r\nCSeq: 42\r\n"
       "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"},
  };
  for (const auto &c : cases) {
    // Has to stay at least as large as the 260 the lambdas pass to the builders.
    uint8_t buf[260];
    const int length = c.build(buf, c.target);
    ASSERT_GT(length, 0) << c.name;
    // The User-Agent line and the blank line end every request in this table, so they are appended
    // here once.
    EXPECT_EQ(asText(buf, length), std::string(c.expected) + ua + "\r\n") << c.name;
  }
}

// The session text is sent back unchanged, its timeout part included. Live play asks for an open
// range from 0.000, playback for a fixed clock range.
TEST(RequestText, PlayCarriesSessionAndRangeByMode) {
  uint8_t buf[260];
  const RequestTarget live{"10.1.2.3", 5445, 1, 5, 9};
  int length = buildPlayRequest(buf, sizeof buf, live, "12345678;timeout=60");
  EXPECT_EQ(asText(buf, length),
            "PLAY rtsp://10.1.2.3/Live/Channel=5 RTSP/1.0\r\nCSeq: 9\r\n"
            "Session: 12345678;timeout=60\r\nRange: npt=0.000-\r\n"
            "User-Agent: QEV client for Mac by network team\r\n\r\n");
  const RequestTarget playback{"10.1.2.3", 5445, 0, 2, 10};
  length = buildPlayRequest(buf, sizeof buf, playback, "1");
  EXPECT_NE(asText(buf, length).find("Range: clock=20000105T001500Z-20000123T181343Z\r\n"),
            std::string::npos);
}

TEST(RequestText, GetParameterPlacesBodyAfterBlankLine) {
  uint8_t buf[260];
  // The zero byte shows that the body is copied by its length and not as a C string, so it is
  // compared with memcmp.
  const uint8_t body[4] = {'Q', 'E', 'V', 0};
  // The CSeq number lies above 2147483647 and would come out negative if printed as a signed
  // 32-bit number.
  const RequestTarget t{"1.2.3.4", 1, 1, 3, 4000000000u};
  const int length = buildGetParameterRequest(buf, sizeof buf, t, "99", body, sizeof body);
  const std::string head = "GET_PARAMETER rtsp://1.2.3.4/Live/Channel=3 RTSP/1.0\r\n"
                           "CSeq: 4000000000\r\nContent-Type: text/parameters\r\n"
                           "Session: 99\r\nContent-Length: 4\r\n\r\n";
  ASSERT_EQ(length, static_cast<int>(head.size() + 4));
  EXPECT_EQ(asText(buf, static_cast<int>(head.size())), head);
  EXPECT_EQ(0, std::memcmp(buf + head.size(), body, 4));

  // A null body of length 0 is valid and still announces Content-Length: 0; the request then ends
  // with the blank line.
  const int empty = buildGetParameterRequest(buf, sizeof buf, t, "", nullptr, 0);
  EXPECT_NE(asText(buf, empty).find("Content-Length: 0\r\n\r\n"), std::string::npos);
  EXPECT_EQ(asText(buf, empty).substr(empty - 4), "\r\n\r\n");
}

TEST(RequestText, RequestsThatWouldNotFitAreRefusedWithoutWritingPastTheBuffer) {
  // Ten bytes more than the builders are told about. They keep the 0xAB pattern unless something
  // writes beyond 260.
  uint8_t buf[270];
  std::memset(buf, 0xAB, sizeof buf);
  const std::string longAddress(200, 'a');
  const RequestTarget t{longAddress, 5445, 1, 15, 1};
  EXPECT_EQ(buildDescribeRequest(buf, 260, t), -1);
  // The session alone nearly fills the 260 bytes, so the request is too long even before its
  // 56-byte body is counted.
  const std::string longSession(259, '7');
  const RequestTarget shortTarget{"1.2.3.4", 5445, 1, 1, 1};
  uint8_t body[56] = {};
  EXPECT_EQ(buildGetParameterRequest(buf, 260, shortTarget, longSession, body, 56), -1);
  for (size_t i = 260; i < sizeof buf; ++i) {
    EXPECT_EQ(buf[i], 0xAB) << "byte " << i << " written past the buffer";
  }
  // The longest address that still fits leaves a complete request.
  const std::string fits(150, 'b');
  // This request takes 15 + 150 + 11 for its first line, 9 for CSeq, 48 for User-Agent and 2 for
  // the blank line: 235 of 260 bytes.
  EXPECT_GT(buildOptionsRequest(buf, 260, RequestTarget{fits, 1, 1, 0, 1}), 0);
}

} // namespace
} // namespace dvr
