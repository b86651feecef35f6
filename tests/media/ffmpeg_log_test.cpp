// FFmpeg's own log goes through the project's log: its warnings and errors arrive there as lines
// of their own, its informational chatter (the MP4 muxer's "Starting second pass") nowhere.
#include "media/ffmpeg_log.h"
#include "protocol/dvr_log.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>
#include <string>
#include <vector>

namespace dvr::test {
namespace {

TEST(FfmpegLog, WarningsAndErrorsReachTheLogInformationDoesNot) {
  std::mutex lock;
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &line) {
    std::lock_guard guard(lock);
    if (line.rfind("ffmpeg: ", 0) == 0)
      lines.push_back(line);
  });
  routeFfmpegLogToDvrLog();
  routeFfmpegLogToDvrLog(); // again: still one line per message

  av_log(nullptr, AV_LOG_INFO,
         "Starting second pass: moving the moov atom to the beginning of the file\n");
  av_log(nullptr, AV_LOG_VERBOSE, "verbose %d\n", 1);
  av_log(nullptr, AV_LOG_DEBUG, "debug\n");
  av_log(nullptr, AV_LOG_ERROR, "error while decoding MB %d %d\n", 3, 7);
  av_log(nullptr, AV_LOG_WARNING, "a warning without an end of line");
  av_log(nullptr, AV_LOG_FATAL, "fatal\n");
  setLogSink(previous);

  EXPECT_EQ(lines, (std::vector<std::string>{"ffmpeg: error while decoding MB 3 7",
                                             "ffmpeg: a warning without an end of line",
                                             "ffmpeg: fatal"}));
}

// A component's messages carry its name, as FFmpeg prints them.
TEST(FfmpegLog, LinesNameTheComponent) {
  struct Named {
    const AVClass *cls;
  };
  static const AVClass kClass = [] {
    AVClass c{};
    c.class_name = "h264";
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
  }();
  Named component{&kClass};
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &line) {
    if (line.rfind("ffmpeg: ", 0) == 0)
      lines.push_back(line);
  });
  routeFfmpegLogToDvrLog();
  av_log(&component, AV_LOG_ERROR, "no frame!\n");
  setLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ffmpeg: [h264 @ 0x", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("] no frame!"), std::string::npos) << lines[0];
}

} // namespace
} // namespace dvr::test
