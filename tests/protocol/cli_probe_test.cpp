/*
 * Runs the probe command as a shell would against a scripted recorder and compares what it prints
 * and how it exits. The script sets what the recorder tells about itself or how it refuses the
 * login, and the recorder's list of received requests shows what the command really sent.
 */
#include "support/cli_run.h"
#include "support/scripted_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace dvr::test {
namespace {

TEST(CliProbe, PrintsWhatTheRecorderToldAboutItself) {
  RecorderScript script;
  script.channels = 3;
  script.deviceType = 201;
  script.webPort = 8081;
  // NTP seconds count from 1900. Less the 2208988800 seconds up to 1970 this is 1577836800, which
  // is 2020-01-01 00:00:00 UTC, the time expected below.
  script.senderReportNtp = 3786825600u;
  ScriptedRecorder recorder(script);
  const CliRun r = runShell("dvr-cli probe 127.0.0.1:" + std::to_string(recorder.port()) +
                            " --id admin --password 1111");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "status: Connected\nchannels: 3\ndevice_type: 201\noem_type: 7\n"
                   "user_rights: 1\nweb_port: 8081\nprotocol_version: 8\n"
                   "recorder_time: 2020-01-01 00:00:00\n");

  const CliRun json =
      runShell("dvr-cli probe 127.0.0.1:" + std::to_string(recorder.port()) + " --json");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"channels\": 3"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"recorder_time\": \"2020-01-01 00:00:00\""), std::string::npos);
}

TEST(CliProbe, FailedSessionPrintsTheStatusAndExitsOne) {
  RecorderScript script;
  script.loginError[0] = -2;
  ScriptedRecorder recorder(script);
  const CliRun r =
      runShell("echo wrong | dvr-cli probe 127.0.0.1:" + std::to_string(recorder.port()) +
               " --password-stdin");
  EXPECT_EQ(r.out, "status: Invalid ID\n");
  EXPECT_EQ(r.status, 1);
  bool sawPassword = false;
  for (const auto &req : recorder.requests()) {
    if (req.command() == 0x10) {
      // The password field starts at byte 36, after the 16-byte header and the 20-byte ID.
      sawPassword = std::string(req.body.begin() + 36, req.body.begin() + 41) == "wrong";
    }
  }
  EXPECT_TRUE(sawPassword) << "the password came from standard input";
}

} // namespace
} // namespace dvr::test
