// dvr-cli stats against the real emulator: the per-channel figures include what the decoders
// made of the stream (decode errors, decoder resets) and what the assembler had to drop.
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace dvr::test {
namespace {

std::string runCli(const std::string &arguments, int &status) {
  std::string out;
  FILE *p = ::popen((std::string(DVR_CLI_PATH) + " " + arguments + " 2>/dev/null").c_str(), "r");
  char chunk[512];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  const int raw = ::pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// "channel: 1 frames_received: 30 ..." -> {"channel": "1", "frames_received": "30", ...}
std::map<std::string, std::string> fields(const std::string &line) {
  std::map<std::string, std::string> out;
  std::istringstream words(line);
  std::string name;
  std::string value;
  while (words >> name >> value) {
    if (!name.empty() && name.back() == ':') name.pop_back();
    out[name] = value;
  }
  return out;
}

TEST(CliStats, ReportsDecodeErrorsAndResetsPerChannel) {
  // A key frame every third of a second: on a machine busy enough for the decoders to fall behind
  // (sanitizers, parallel tests), a channel skips to its next key frame and still decodes often.
  EmulatorProcess emulator({"--channels", "2", "--width", "176", "--height", "144", "--fps", "15",
                            "--gop", "5", "--slices", "4", "--stap-a", "--aud"});
  int status = -1;
  // Measured until each channel has decoded 10 frames (well under a second on an idle machine),
  // however long a busy one takes, rather than over a fixed stretch.
  const std::string out = runCli("stats 127.0.0.1:" + std::to_string(emulator.port()) +
                                     " --seconds 120 --frames 10 --warmup 0.2",
                                 status);
  EXPECT_EQ(status, 0) << out;
  std::istringstream lines(out);
  std::string line;
  int channels = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("channel:", 0) != 0) continue;
    ++channels;
    auto f = fields(line);
    ASSERT_TRUE(f.count("decode_errors") && f.count("decoder_resets") &&
                f.count("dropped_malformed"))
        << line;
    EXPECT_EQ(f["decode_errors"], "0") << line;
    EXPECT_EQ(f["decoder_resets"], "0") << line;
    EXPECT_EQ(f["dropped_malformed"], "0") << line;
    EXPECT_GE(std::stoi(f["frames_decoded"]), 10) << line;
    // At least the slice headers of every frame received.
    EXPECT_GE(std::stoull(f["bytes_received"]), 16 * std::stoull(f["frames_received"])) << line;
    EXPECT_EQ(f["size"], "176x144") << line;
  }
  EXPECT_EQ(channels, 2) << out;

  const std::string json = runCli("stats 127.0.0.1:" + std::to_string(emulator.port()) +
                                      " --seconds 1 --warmup 0.2 --channels 2 --json",
                                  status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(json.find("\"channel\": 2"), std::string::npos) << json;
  EXPECT_NE(json.find("\"decode_errors\": 0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"decoder_resets\": 0"), std::string::npos) << json;
}

} // namespace
} // namespace dvr::test
