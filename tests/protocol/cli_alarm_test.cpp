// dvr-cli alarm against a scripted recorder: the command's record on the wire, the recorder's
// answer as the command reports it, and the arguments it refuses.
#include "support/cli_run.h"
#include "support/scripted_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr::test {
namespace {

// The session's login and other requests reach the same recorder, so the tests count only those
// with the alarm command's code, 0x29, in the order the recorder lists them.
std::vector<ReceivedRequest> alarmRequests(const ScriptedRecorder &recorder) {
  std::vector<ReceivedRequest> out;
  for (const auto &r : recorder.requests()) {
    if (r.command() == 0x29)
      out.push_back(r);
  }
  return out;
}

// One run of the command: what is typed, what the recorder answers, and what must then be on the
// wire, on standard output and in the exit status.
struct AnswerCase {
  const char *name;
  const char *arguments;
  // The scripted answer. In the table 0 leads to Done and exit status 0, and a negative value to
  // Refused and exit status 1, with the value itself printed as the result.
  int8_t result;
  std::vector<uint8_t> record; // bytes 16 to 19 of the request
  int exitStatus;
  std::string out;
};

class CliAlarmAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CliAlarmAnswers, SendsTheRecordAndReportsTheAnswer) {
  const AnswerCase &c = GetParam();
  RecorderScript script;
  script.channels = 4;
  script.alarmResult = c.result;
  ScriptedRecorder recorder(script);
  // The port is known only once the recorder exists, so the command line is put together here and
  // not in the table.
  const CliRun r =
      runShell("dvr-cli alarm 127.0.0.1:" + std::to_string(recorder.port()) + " " + c.arguments);
  EXPECT_EQ(r.status, c.exitStatus) << r.out << r.err;
  EXPECT_EQ(r.out, c.out) << r.err;
  const auto sent = alarmRequests(recorder);
  // Exactly one request: a refusal must not make the command try again. The assertion also guards
  // the indexing below.
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].body.size(), 20u);
  EXPECT_EQ(std::string(sent[0].body.begin(), sent[0].body.begin() + 4), "QEVC");
  EXPECT_EQ(sent[0].body[4], 20); // length, little-endian
  EXPECT_EQ(sent[0].channel, 0) << "sent on channel 0's connection";
  EXPECT_EQ(std::vector<uint8_t>(sent[0].body.begin() + 16, sent[0].body.end()), c.record);
  // The word goes to standard error, so standard output keeps just the text or JSON that the row
  // expects.
  if (c.exitStatus != 0) {
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
  }
}

// Channels count from 1 on the command line and from 0 in the record, so --channel 3 --on gives
// {2, 1, 0, 0}: channel index 2, then 1 for on. The second row puts the options the other way
// round, as their order must not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, CliAlarmAnswers,
    ::testing::Values(
        AnswerCase{"OnIsDone",
                   "--channel 3 --on",
                   0,
                   {2, 1, 0, 0},
                   0,
                   "status: Done\nchannel: 3\nstate: on\nresult: 0\n"},
        AnswerCase{"OffIsDone",
                   "--off --channel 1",
                   0,
                   {0, 0, 0, 0},
                   0,
                   "status: Done\nchannel: 1\nstate: off\nresult: 0\n"},
        AnswerCase{"RefusedExitsOne",
                   "--channel 4 --on",
                   -1,
                   {3, 1, 0, 0},
                   1,
                   "status: Refused\nchannel: 4\nstate: on\nresult: -1\n"},
        AnswerCase{
            "RefusedAsJson",
            "--channel 2 --off --json",
            -5,
            {1, 0, 0, 0},
            1,
            "{\"status\": \"Refused\", \"channel\": 2, \"state\": \"off\", \"result\": -5}\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Bad arguments exit with 2, apart from the 1 that a refusal or a failed session gives.
TEST(CliAlarm, RefusesBadArgumentsBeforeConnecting) {
  ScriptedRecorder recorder;
  const std::string target = "dvr-cli alarm 127.0.0.1:" + std::to_string(recorder.port());
  struct Case {
    const char *arguments;
    const char *why;
  };
  // 0 and 17 lie one step outside the accepted range on either side. Neither switch and both
  // switches get the same message.
  const Case cases[] = {
      {"--on", "--channel is required"},
      {"--channel 1", "give one of --on and --off"},
      {"--channel 1 --on --off", "give one of --on and --off"},
      {"--channel 0 --on", "--channel 0: not a whole number from 1 to 16"},
      {"--channel 17 --off", "--channel 17: not a whole number from 1 to 16"},
      {"--channel x --on", "--channel x: not a whole number from 1 to 16"},
  };
  for (const Case &c : cases) {
    const CliRun r = runShell(target + " " + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.arguments << ": " << r.err;
  }
  // One recorder serves all rows, so a request sent by any of the runs would show up here.
  EXPECT_TRUE(recorder.requests().empty());
}

// The recorder does answer, but it refuses the login with -3. The command then reports the
// session's status alone, without channel, state or result, and the alarm request is never sent.
TEST(CliAlarm, AnUnreachableRecorderFails) {
  RecorderScript script;
  script.loginError[0] = -3;
  ScriptedRecorder recorder(script);
  const CliRun r = runShell("dvr-cli alarm 127.0.0.1:" + std::to_string(recorder.port()) +
                            " --channel 1 --on --json");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"status\": \"Invalid Password\"}\n");
  EXPECT_TRUE(alarmRequests(recorder).empty());
}

} // namespace
} // namespace dvr::test
