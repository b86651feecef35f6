#include "camera/rtsp_reply_lines.h"

extern "C" {
#include <libavutil/error.h>
}

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace dvr::camera {
namespace {

TEST(RtspReplyLines, StatusLinesGiveTheRefusalAndSuccessGivesNothing) {
  struct Case {
    std::string line;
    const char *refusal;
  };
  const Case cases[] = {
      {"RTSP/1.0 401 Unauthorized", "401 Unauthorized"},
      {"RTSP/1.0 404 Not Found", "404 Not Found"},
      {"RTSP/1.0 461 Unsupported transport\r", "461 Unsupported transport"},
      {"RTSP/1.0 503 Service Unavailable", "503 Service Unavailable"},
      {"RTSP/1.0 403", "403"},
      {"RTSP/1.0 200 OK", ""},
      {"RTSP/1.0 OK 200", ""},
      {"RTSP/1.0 4011 Odd", ""},
      {"CSeq: 2", ""},
      {"WWW-Authenticate: Digest realm=\"x\"", ""},
      {"", ""},
      {"RTSP/1.0 401 " + std::string(200, 'x'), nullptr}, // cut to 80 characters
      {std::string("RTSP/1.0 401 Un\x01"
                   "authorized"),
       "401 Unauthorized"},
  };
  for (const Case &c : cases) {
    const std::string refusal = refusalOfStatusLine(c.line);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal.size(), 80u);
      EXPECT_EQ(refusal.rfind("401 xxx", 0), 0u);
    } else {
      EXPECT_EQ(refusal, c.refusal) << c.line;
    }
  }
}

TEST(RtspReplyLines, ServerHeaderGivesTheServersName) {
  EXPECT_EQ(serverOfHeaderLine("Server: GStreamer RTSP server"), "GStreamer RTSP server");
  EXPECT_EQ(serverOfHeaderLine("server:Hipcam RealServer/V1.0  "), "Hipcam RealServer/V1.0");
  EXPECT_EQ(serverOfHeaderLine("Server:"), "");
  EXPECT_EQ(serverOfHeaderLine("Servers: no"), "");
  EXPECT_EQ(serverOfHeaderLine("X-Server: no"), "");
  EXPECT_EQ(serverOfHeaderLine("CSeq: 1"), "");
  EXPECT_EQ(serverOfHeaderLine("Server: " + std::string(300, 'a')).size(), 80u);
}

TEST(RtspReplyLines, ReaderErrorsBecomeClearTexts) {
  struct Case {
    int error;
    const char *text;
  };
  const Case cases[] = {
      {AVERROR_HTTP_UNAUTHORIZED, "401 Unauthorized"},
      {AVERROR_HTTP_NOT_FOUND, "404 Not Found"},
      {AVERROR_HTTP_FORBIDDEN, "403 Forbidden"},
      {AVERROR_HTTP_BAD_REQUEST, "400 Bad Request"},
      {AVERROR(ECONNREFUSED), "connection refused"},
      {AVERROR_EOF, "connection closed by the camera"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(readerErrorText(c.error), c.text);
  }
  EXPECT_EQ(readerErrorText(AVERROR(ENOMEM)).rfind("could not open the stream: ", 0), 0u);
}

} // namespace
} // namespace dvr::camera
