/*
 * Runs the dvr-cli days command through a shell against a scripted recorder and checks its exit
 * status, its text and JSON output and the month it asks the recorder for. Failures come in two
 * kinds: the recorder's refusal ends with status 1, a bad month with status 2.
 */
#include "support/cli_run.h"
#include "support/scripted_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace dvr::test {
namespace {

std::string target(const ScriptedRecorder &r) { return "127.0.0.1:" + std::to_string(r.port()); }

TEST(CliDays, PrintsTheRecordedDaysOfTheMonthAsked) {
  RecorderScript script;
  script.channels = 2;
  script.dayMask = 0x40000013; // days 1, 2, 5 and 31
  ScriptedRecorder recorder(script);
  const CliRun plain = runShell("dvr-cli days " + target(recorder) + " --month 2014-03");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "days: 1,2,5,31\n");
  const CliRun json = runShell("dvr-cli days " + target(recorder) + " --month 2014-03 --json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "{\"month\": \"2014-03\", \"days\": [1, 2, 5, 31]}\n");
  // The query names the month by its first second, 2014-03-01 00:00:00 UTC.
  bool asked = false;
  for (const auto &r : recorder.requests()) {
    if (r.command() == 0x21) {
      // The time is sent low byte first: 00 23 11 53 is 0x53112300, which is 1393632000.
      asked = asked || (r.body[16] == 0x00 && r.body[17] == 0x23 && r.body[18] == 0x11 &&
                        r.body[19] == 0x53);
    }
  }
  EXPECT_TRUE(asked) << "month 1393632000 on the wire";

  // A bit beyond the month's last day is no day of it.
  const CliRun april = runShell("dvr-cli days " + target(recorder) + " --month 2014-04");
  // April has 30 days, so bit 30, day 31 in March, is dropped.
  EXPECT_EQ(april.out, "days: 1,2,5\n");
}

TEST(CliDays, FailuresAndBadArguments) {
  RecorderScript script;
  script.loginError[0] = -3;
  ScriptedRecorder refusing(script);
  const CliRun refused = runShell("dvr-cli days " + target(refusing) + " --month 2014-03");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "status: Invalid Password\n");

  // 1901-12 and 2038-02 are well formed, but their first seconds fall outside a signed 32-bit
  // time.
  for (const char *month : {"2014-13", "2014-3", "1901-12", "2038-02", "march", "2014-03x"}) {
    const CliRun bad = runShell(std::string("dvr-cli days 127.0.0.1:1 --month ") + month);
    EXPECT_EQ(bad.status, 2) << month;
    EXPECT_EQ(bad.out, "") << month;
  }
}

} // namespace
} // namespace dvr::test
