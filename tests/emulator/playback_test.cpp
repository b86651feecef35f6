// Playback: search transfers drive a clock that the sender reports carry; pause holds it and a
// frame step sends exactly one frame.
#include <gtest/gtest.h>

#include "archive_stamp.h"
#include "emulator_fixture.h"
#include "rtp_reassembly.h"

using namespace emutest;

namespace {

constexpr uint32_t kBegin = 1709640000; // 2024-03-05 12:00:00 UTC

Bytes searchPayload(uint8_t cmd, uint32_t begin, uint32_t mask) {
  Bytes p(20, 0);
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(begin >> (8 * i));
    p[12 + i] = static_cast<uint8_t>(mask >> (8 * i));
  }
  p[8] = cmd;
  return p;
}

std::vector<Interleaved> reportsOf(const std::vector<Interleaved> &items) {
  std::vector<Interleaved> out;
  for (const auto &it : items) {
    if (it.channel == 1) out.push_back(it);
  }
  return out;
}

size_t framesOf(const std::vector<Interleaved> &items) {
  size_t n = 0;
  for (const auto &p : videoPackets(items)) n += p.marker;
  return n;
}

class Playback : public EmulatorTest {
protected:
  void SetUp() override {
    startEmulator();
    c = client(0, "Playback");
    ASSERT_TRUE(c->handshake());
  }
  std::unique_ptr<ScriptedClient> c;
};

} // namespace

TEST_F(Playback, NothingStreamsBeforeASearchTransfer) {
  c->readMedia(0.4);
  EXPECT_EQ(framesOf(c->media), 0u);
}

TEST_F(Playback, FastForwardX4MovesTheClockFourTimesAsFast) {
  const Reply r = c->command(0x19, searchPayload(1, kBegin, 0x1)); // play from kBegin
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(static_cast<int8_t>(r.body[16]), 0);
  ASSERT_TRUE(c->command(0x19, searchPayload(12, 0, 0x1)).ok); // forward x4
  c->media.clear();
  // Several reports over a few seconds: on a busy machine their arrival times jitter by a tenth
  // of a second or more, which a span of one second would turn into a wrong rate.
  c->readMedia(4.3);
  const auto reports = reportsOf(c->media);
  ASSERT_GE(reports.size(), 2u);
  const double clockSpan = senderReportTime(reports.back().payload) - senderReportTime(reports.front().payload);
  const double wallSpan = reports.back().arrival - reports.front().arrival;
  ASSERT_GT(wallSpan, 2.0);
  EXPECT_NEAR(clockSpan / wallSpan, 4.0, 0.8);
  EXPECT_GE(senderReportTime(reports.front().payload), kBegin);
  EXPECT_LT(senderReportTime(reports.back().payload), kBegin + 4 * 4.3 + 5.0);
  EXPECT_GT(framesOf(c->media), 30u) << "frames flow while playing";
}

TEST_F(Playback, ReverseMovesTheClockBackwards) {
  ASSERT_TRUE(c->command(0x19, searchPayload(9, kBegin, 0x1)).ok); // reverse x4 from kBegin
  c->readMedia(2.3);
  const auto reports = reportsOf(c->media);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_LT(senderReportTime(reports.back().payload), senderReportTime(reports.front().payload) - 2.0);
  EXPECT_LE(senderReportTime(reports.back().payload), kBegin);
}

TEST_F(Playback, PauseHoldsTheClockAndStopsFrames) {
  ASSERT_TRUE(c->command(0x19, searchPayload(1, kBegin, 0x1)).ok);
  c->readMedia(0.3);
  ASSERT_TRUE(c->command(0x19, searchPayload(16, 0, 0)).ok); // pause, empty mask
  c->readMedia(0.1);
  c->media.clear();
  c->readMedia(2.2);
  const auto reports = reportsOf(c->media);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_DOUBLE_EQ(senderReportTime(reports.front().payload), senderReportTime(reports.back().payload));
  EXPECT_EQ(framesOf(c->media), 0u);
}

TEST_F(Playback, FrameStepSendsExactlyOneFrame) {
  ASSERT_TRUE(c->command(0x19, searchPayload(1, kBegin, 0x1)).ok);
  c->readMedia(0.3);
  ASSERT_TRUE(c->command(0x19, searchPayload(16, 0, 0)).ok);
  c->readMedia(0.2);
  c->media.clear();
  ASSERT_TRUE(c->command(0x19, searchPayload(4, 0, 0x1)).ok); // one frame forward
  c->readMedia(0.6);
  EXPECT_EQ(framesOf(c->media), 1u);
  const auto reports = reportsOf(c->media);
  ASSERT_FALSE(reports.empty());
  ASSERT_TRUE(c->command(0x19, searchPayload(5, 0, 0x1)).ok); // one frame back
  c->media.clear();
  c->readMedia(0.6);
  EXPECT_EQ(framesOf(c->media), 1u);
}

TEST_F(Playback, ChannelsOutsideTheMaskStayQuiet) {
  auto c1 = client(1, "Playback");
  ASSERT_TRUE(c1->options().ok && c1->describe().ok && c1->setup().ok);
  c1->session = c->session; // further channels carry channel 0's Session value
  c1->sessionNumber = c->sessionNumber;
  ASSERT_TRUE(c1->login().ok && c1->play().ok);
  ASSERT_TRUE(c->command(0x19, searchPayload(1, kBegin, 0x1)).ok); // channel 0 only
  c1->readMedia(0.5);
  EXPECT_EQ(framesOf(c1->media), 0u);
  ASSERT_TRUE(c->command(0x19, searchPayload(1, kBegin, 0x3)).ok); // channels 0 and 1
  c1->readMedia(0.5);
  EXPECT_GT(framesOf(c1->media), 5u);
}

TEST(PlaybackClockModel, CommandsMoveThePosition) {
  emu::PlaybackClock clock;
  EXPECT_TRUE(clock.apply(1, 1000, 10.0, 30).restartStream);
  EXPECT_DOUBLE_EQ(clock.position(12.0), 1002);
  clock.apply(13, 0, 12.0, 30); // x8
  EXPECT_DOUBLE_EQ(clock.position(13.0), 1010);
  clock.apply(17, 0, 13.0, 30); // reverse x32
  EXPECT_DOUBLE_EQ(clock.position(13.5), 994);
  clock.apply(16, 0, 13.5, 30);
  EXPECT_DOUBLE_EQ(clock.position(20.0), 994);
  const auto step = clock.apply(4, 0, 20.0, 25);
  EXPECT_EQ(step.stepFrames, 1);
  EXPECT_DOUBLE_EQ(clock.position(30.0), 994.04);
  // cmd 0 with a begin time is the go-to during normal playback: play from there.
  clock.apply(0, 5000, 30.0, 30);
  EXPECT_EQ(clock.state(), emu::PlaybackClock::State::Playing);
  EXPECT_DOUBLE_EQ(clock.position(31.0), 5001);
  clock.apply(0, 0, 31.0, 30);
  EXPECT_EQ(clock.state(), emu::PlaybackClock::State::Stopped);
  EXPECT_FALSE(clock.apply(6, 0, 31.0, 30).known);
}

TEST(ArchiveModel, DefaultHoldsTheLastSixtyDays) {
  const int64_t now = 1709640000; // 2024-03-05 12:00 UTC
  emu::Archive a({}, now);
  EXPECT_EQ(a.dayMask(1709251200), 0x1Fu); // March 1 to 5
  EXPECT_EQ(a.dayMask(1706745600), 0x1FFFFFFFu); // all of February
  EXPECT_EQ(a.dayMask(1704067200) & 1u, 0u); // January 1 is more than 60 days back
  EXPECT_NE(a.dayMask(1704067200) >> 30, 0u); // January 31 is not
  EXPECT_FALSE(a.dayRecorded(now + 86400));
}

TEST(RecordedDaysOption, ParsesAndRefuses) {
  std::vector<emu::MonthDays> days;
  std::string error;
  ASSERT_TRUE(emu::parseRecordedDays("2023-02:all;2024-12:1,31,10-12", days, error));
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].mask, 0x0FFFFFFFu);
  EXPECT_EQ(days[1].mask, (1u << 0) | (1u << 30) | (7u << 9));
  for (const char *bad : {"2024-13:1", "2024-02:30", "2024-02:5-3", "24-02:1", "2024-02:x"}) {
    days.clear();
    EXPECT_FALSE(emu::parseRecordedDays(bad, days, error)) << bad;
  }
}

// The archive pictures carry their own time: what is drawn reads back, at every size a recorder
// streams, and a picture without a stamp reads as nothing.
TEST(ArchiveStamp, DrawnTimesReadBack) {
  const int64_t times[] = {0, 1394027130, 1394150399, 1394150400, 2147483647, 951782400};
  const std::pair<int, int> sizes[] = {{352, 240}, {704, 480}, {1920, 1080}, {176, 144}};
  for (const auto &[w, h] : sizes) {
    for (int64_t t : times) {
      emu::YuvPicture pic;
      emu::drawChannelPicture(pic, w, h, 3, 17, 60, emu::PtzView{});
      emu::drawArchiveStamp(pic, t);
      EXPECT_EQ(emu::readArchiveStamp(pic.y.data(), w, h, w), t) << w << "x" << h << " " << t;
    }
    emu::YuvPicture plain;
    emu::drawChannelPicture(plain, w, h, 3, 17, 60, emu::PtzView{});
    EXPECT_EQ(emu::readArchiveStamp(plain.y.data(), w, h, w), std::nullopt) << w << "x" << h;
  }
}
