// The command line of the new features: what it accepts and what it refuses, with a message that
// names the problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator_options.h"

namespace {

// Runs the real parser over args as main would. args is taken by value so the program name can be
// added without touching the caller's list, and so the strings behind argv live until the parser
// returns. The help flag is dropped, so a test sees only the result, the options and the error.
bool parse(std::vector<std::string> args, emu::EmulatorOptions &o, std::string &error) {
  // Must come before the pointers are collected: inserting at the front moves the strings, which
  // would leave earlier c_str() pointers dangling.
  args.insert(args.begin(), "dvr-emulator");
  std::vector<const char *> argv;
  for (const auto &a : args) argv.push_back(a.c_str());
  bool help = false;
  return emu::parseOptions(static_cast<int>(argv.size()), argv.data(), o, help, error);
}

// name becomes the test's suffix, so it must be unique in the suite and hold only characters
// GoogleTest accepts in a name.
struct RefusedCase {
  const char *name;
  std::vector<std::string> args;
  const char *message; // part of the error
};

class RefusedOptions : public ::testing::TestWithParam<RefusedCase> {};

} // namespace

TEST_P(RefusedOptions, AreRefusedWithAClearMessage) {
  emu::EmulatorOptions o;
  std::string error;
  EXPECT_FALSE(parse(GetParam().args, o, error));
  // A substring match, so the wording around the key phrase may change; on a mismatch the whole
  // error is printed.
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Limits are probed from just outside: 33 letters against 32, channel 17 against 16. Motion
// channel 5 is within 1 to 16 but above the 4 channels given, so it expects a different message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOptions,
    ::testing::Values(
        RefusedCase{"NameTooLong", {"--name", std::string(33, 'a')}, "1 to 32 printable ASCII"},
        RefusedCase{"NameNotPrintable", {"--name", "hall\tway"}, "printable ASCII"},
        RefusedCase{"NameNotAscii", {"--name", "Caf\xc3\xa9"}, "printable ASCII"},
        RefusedCase{"NameEmpty", {"--name", ""}, "1 to 32"},
        RefusedCase{"MotionBeyondChannels", {"--channels", "4", "--motion", "5:1:1"},
                    "channel 5 but the recorder has 4"},
        RefusedCase{"MotionChannelZero", {"--motion", "0:1:1"}, "1 to 16"},
        RefusedCase{"MotionChannel17", {"--motion", "17:1:1"}, "1 to 16"},
        RefusedCase{"MotionNeverOn", {"--motion", "1:0:1"}, "ON_S"},
        RefusedCase{"MotionNotThreeFields", {"--motion", "1:1"}, "CH:ON_S:OFF_S"},
        RefusedCase{"MotionTwice", {"--motion", "1:1:1", "--motion", "1:2:2"}, "twice"},
        RefusedCase{"MotionWithEventInterval", {"--motion", "1:1:1", "--event-interval", "1"},
                    "--event-interval"},
        RefusedCase{"DownAfterAlone", {"--down-after", "1"}, "go together"},
        RefusedCase{"DownForAlone", {"--down-for", "1"}, "go together"},
        RefusedCase{"DownWithRedirector", {"--ddns-redirector", "--down-after", "1", "--down-for", "1"},
                    "--ddns-redirector"},
        RefusedCase{"UnknownCodec", {"--audio", "opus"}, "unknown audio codec \"opus\""},
        RefusedCase{"AvSyncWithoutAudio", {"--av-sync"}, "needs --audio"},
        RefusedCase{"AvSyncWithFile", {"--audio", "pcma", "--av-sync", "--file", "x.264"},
                    "--file"}),
    [](const auto &info) { return std::string(info.param.name); });

// The codec may be left out: at the end of the line, or when another option follows, --audio means
// Pcmu and must not swallow --port. Cases without --port expect 5445.
TEST(AcceptedOptions, AudioCodecIsOptionalAndNamed) {
  struct {
    std::vector<std::string> args;
    emu::AudioCodec codec;
    int port;
  } cases[] = {{{"--audio"}, emu::AudioCodec::Pcmu, 5445},
               {{"--audio", "--port", "0"}, emu::AudioCodec::Pcmu, 0},
               {{"--audio", "pcma"}, emu::AudioCodec::Pcma, 5445},
               {{"--audio", "g726", "--port", "7000"}, emu::AudioCodec::G726, 7000},
               {{"--port", "1", "--audio", "aac"}, emu::AudioCodec::Aac, 1}};
  for (const auto &k : cases) {
    // Fresh options for each case, so a codec or port from the previous one cannot hide a missing
    // default.
    emu::EmulatorOptions o;
    std::string error;
    ASSERT_TRUE(parse(k.args, o, error)) << error;
    EXPECT_TRUE(o.audioTrack);
    EXPECT_EQ(o.audioCodec, k.codec);
    EXPECT_EQ(o.port, k.port);
  }
}

// Values at the edge of what is allowed: '~' is the last printable ASCII character, and motion
// channel 8 equals the channel count.
TEST(AcceptedOptions, NameMotionAndCyclesWithFractions) {
  emu::EmulatorOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--name", "Gate 4 ~ North #2", "--channels", "8", "--motion", "8:0.25:0",
                     "--motion", "2:1.5:0.5", "--down-after", "0.5", "--down-for", "0.25",
                     "--audio", "pcmu", "--av-sync"},
                    o, error))
      << error;
  EXPECT_EQ(o.name, "Gate 4 ~ North #2");
  // Repeated --motion options add up in command-line order, channel 8 first; the size is asserted
  // before indexing.
  ASSERT_EQ(o.motion.size(), 2u);
  EXPECT_EQ(o.motion[0].channel, 8);
  EXPECT_DOUBLE_EQ(o.motion[0].onSeconds, 0.25);
  // An off time of 0 is accepted, while an on time of 0 is refused above.
  EXPECT_DOUBLE_EQ(o.motion[0].offSeconds, 0);
  EXPECT_DOUBLE_EQ(o.motion[1].onSeconds, 1.5);
  EXPECT_DOUBLE_EQ(o.downAfterSeconds, 0.5);
  EXPECT_DOUBLE_EQ(o.downForSeconds, 0.25);
  EXPECT_TRUE(o.avSync);
}
