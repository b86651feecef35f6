// --motion schedules reported as "QEVV" event reports on channel 0, and alarm-output commands
// logged as they came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "emulator_fixture.h"
#include "support/emulator_process.h"

using namespace emutest;

namespace {

// The schedule of the test, written out here rather than taken from the emulator: channel 1
// moves 1 s of every 2, channel 3 the first 0.5 s of every 2.
uint16_t expectedMask(double t) {
  const double inCycle = std::fmod(t, 2.0);
  return static_cast<uint16_t>((inCycle < 1.0 ? 0x0001 : 0) | (inCycle < 0.5 ? 0x0004 : 0));
}

uint16_t motionOf(const Reply &r) {
  return static_cast<uint16_t>(r.body[136] | (r.body[137] << 8));
}

class Motion : public EmulatorTest {};

} // namespace

TEST_F(Motion, ReportsFollowTheScheduleFromTheLogin) {
  auto o = smallOptions();
  o.motion = {{1, 1.0, 1.0}, {3, 0.5, 1.5}};
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->options().ok && c->describe().ok && c->setup().ok);
  const double loginSent = c->now();
  ASSERT_TRUE(c->login().ok);
  const double loginAnswered = c->now();
  ASSERT_TRUE(c->liveTransfer(false).ok && c->play().ok);
  ASSERT_TRUE(c->command(0x13, {}).ok); // reports come after an answered GET_PARAMETER
  ASSERT_TRUE(c->readMediaUntil(
      [&] { return !c->unsolicited.empty() && c->unsolicited.back().arrival - loginSent > 4.6; },
      30));

  const double tolerance = 0.4; // a busy machine delays a report; it never comes early
  std::vector<uint16_t> seen;
  for (size_t i = 0; i < c->unsolicited.size(); ++i) {
    const Reply &r = c->unsolicited[i];
    ASSERT_EQ(r.body.size(), 144u);
    ASSERT_EQ(std::string(r.body.begin(), r.body.begin() + 4), "QEVV");
    const uint16_t mask = motionOf(r);
    // The mask held at some moment between the report's possible sending and its arrival.
    bool matches = false;
    for (double t = r.arrival - loginAnswered - tolerance; t <= r.arrival - loginSent; t += 0.005) {
      matches = matches || expectedMask(std::max(0.0, t)) == mask;
    }
    EXPECT_TRUE(matches) << "report " << i << " at " << r.arrival - loginSent << " s: " << mask;
    if (i > 0) {
      EXPECT_LT(r.arrival - c->unsolicited[i - 1].arrival, 1.0 + tolerance) << "once a second";
    }
    if (seen.empty() || seen.back() != mask) seen.push_back(mask);
  }
  // Every change is reported as it happens: 5, 1, 0, 5, 1, 0 ... (the first may be missed while
  // the handshake is still going on).
  const std::vector<uint16_t> cycle = {0x0005, 0x0001, 0x0000};
  ASSERT_GE(seen.size(), 4u);
  const auto start = std::find(cycle.begin(), cycle.end(), seen[0]);
  ASSERT_NE(start, cycle.end());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], cycle[(static_cast<size_t>(start - cycle.begin()) + i) % 3]) << i;
  }

  // Only channel 0's connection reports motion.
  auto other = client(1);
  ASSERT_TRUE(other->handshake());
  ASSERT_TRUE(other->command(0x13, {}).ok);
  other->readMedia(1.5);
  EXPECT_TRUE(other->unsolicited.empty());
}

struct AlarmCase {
  const char *name;
  Bytes record;
  std::string line;
};

class AlarmOutput : public ::testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmOutput, IsLoggedAsItCameAndAnswered) {
  dvr::test::EmulatorProcess emulator({"--width", "176", "--height", "144", "--channels", "4"});
  ASSERT_TRUE(emulator.running());
  ScriptedClient c(emulator.port());
  c.port = emulator.port();
  ASSERT_TRUE(c.handshake());
  const size_t from = emulator.lineCount();
  const Reply r = c.command(0x29, GetParam().record);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.body.size(), 20u);
  EXPECT_EQ(r.body[8], 0x30);
  EXPECT_EQ(r.body[16], 0);
  const std::string want = GetParam().line;
  EXPECT_TRUE(emulator.waitFor(from, [&](const std::vector<std::string> &lines) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
      return dvr::test::lineEvent(l) == want;
    });
  })) << want;
}

INSTANTIATE_TEST_SUITE_P(
    Records, AlarmOutput,
    ::testing::Values(
        AlarmCase{"ChannelThreeOn", {3, 1, 0, 0}, "alarm output: channel 3 on (record 03 01 00 00)"},
        AlarmCase{"ChannelZeroOff", {0, 0, 0, 0}, "alarm output: channel 0 off (record 00 00 00 00)"},
        AlarmCase{"UnusualBytesAsTheyCame",
                  {200, 7, 0xab, 0xcd},
                  "alarm output: channel 200 state 7 (record c8 07 ab cd)"}),
    [](const auto &info) { return std::string(info.param.name); });
