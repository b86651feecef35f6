#include "camera/ffmpeg_log_tap.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr::camera {
namespace {

// What libav takes for a context: a struct whose first member is its class (none here).
struct FakeContext {
  const AVClass *avClass = nullptr;
};

TEST(FfmpegLogTap, ReplyLinesGoToTheirReadersWatcherOnly) {
  FakeContext watched;
  FakeContext other;
  std::vector<std::string> lines;
  {
    const ReplyLineWatch watch(&watched, [&](const std::string &line) { lines.push_back(line); });
    av_log(&watched, AV_LOG_TRACE, "line='%s'\n", "RTSP/1.0 401 Unauthorized");
    av_log(&other, AV_LOG_TRACE, "line='%s'\n", "RTSP/1.0 200 OK");
    av_log(&watched, AV_LOG_TRACE, "ret=%d c=%02x [%c]\n", 1, 'R', 'R');
    av_log(&watched, AV_LOG_TRACE, "line='%s'\n", "Server: Test Camera");
  }
  av_log(&watched, AV_LOG_TRACE, "line='%s'\n", "after the watch");
  const std::vector<std::string> expected = {"RTSP/1.0 401 Unauthorized", "Server: Test Camera"};
  EXPECT_EQ(lines, expected);
}

TEST(FfmpegLogTap, PrintedLinesLoseTheCredentialsOfTheirUrls) {
  installFfmpegLogRouting();
  const int level = av_log_get_level();
  av_log_set_level(AV_LOG_INFO);
  FakeContext context;
  testing::internal::CaptureStderr();
  av_log(&context, AV_LOG_ERROR, "Connection to %s failed\n", "rtsp://admin:Secret1@cam:554/x");
  av_log(&context, AV_LOG_DEBUG, "not at this level %s\n", "rtsp://admin:Secret2@cam/x");
  av_log(&context, AV_LOG_TRACE, "line='%s'\n", "Authorization: Basic U2VjcmV0Mw==");
  const std::string printed = testing::internal::GetCapturedStderr();
  av_log_set_level(level);
  EXPECT_EQ(printed, "Connection to rtsp://cam:554/x failed\n");
}

} // namespace
} // namespace dvr::camera
