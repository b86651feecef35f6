// Per-second rates of a channel from two snapshots of its figures, as a tile's statistics
// overlay shows them.
#include "media/channel_rates.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

// The size is fixed at 704x480, and the drop, skip and latency fields keep their defaults, so a
// test that needs those sets them on the returned snapshot.
ChannelStatsSnapshot figures(uint64_t received, uint64_t bytes, uint64_t rendered,
                             uint64_t painted) {
  ChannelStatsSnapshot s;
  s.framesReceived = received;
  s.bytesReceived = bytes;
  s.framesRendered = rendered;
  s.framesPainted = painted;
  s.width = 704;
  s.height = 480;
  return s;
}

// `seconds` is the time between the two snapshots; the three fields after it are the expected
// results.
struct RatesCase {
  const char *what;
  ChannelStatsSnapshot before;
  ChannelStatsSnapshot after;
  double seconds;
  double receivedFps;
  double shownFps;
  double kbit;
};

TEST(ChannelRates, FramesAndBitsPerSecondBetweenTwoSnapshots) {
  // First case: 30 frames received and 25 painted in 2 s give 15 and 12.5 fps, and 150000 bytes *
  // 8 / 2 s is 600 kbit/s. In the second nothing is painted, so the 27 rendered frames over 3 s
  // count as shown. In the third the later figures are lower, so they are taken whole: 20 / 2 s is
  // 10 fps.
  const RatesCase cases[] = {
      {"a window that paints", figures(100, 50000, 100, 95), figures(130, 200000, 130, 120), 2.0,
       15, 12.5, 600},
      {"a tool without a screen counts hand-overs", figures(10, 0, 10, 0),
       figures(40, 125000, 37, 0), 3.0, 10, 9, 1000 / 3.0},
      {"figures started again in between count from zero", figures(500, 900000, 500, 500),
       figures(20, 25000, 18, 16), 2.0, 10, 8, 100},
  };
  for (const RatesCase &c : cases) {
    SCOPED_TRACE(c.what);
    const ChannelRates r = ratesBetween(c.before, c.after, c.seconds);
    EXPECT_TRUE(r.measured);
    EXPECT_DOUBLE_EQ(r.receivedFps, c.receivedFps);
    EXPECT_DOUBLE_EQ(r.shownFps, c.shownFps);
    EXPECT_NEAR(r.kbitPerSecond, c.kbit, 1e-9);
    EXPECT_EQ(r.width, 704);
    EXPECT_EQ(r.height, 480);
  }
}

TEST(ChannelRates, DropsAddUpAndLatencyIsTheScreensWhereThereIsOne) {
  ChannelStatsSnapshot after = figures(10, 1000, 10, 8);
  // The five drop causes add up to 15 and the two skip counts, 6 and 7, to 13; leaving any one out
  // would change its sum.
  after.droppedGap = 1;
  after.droppedOverflow = 2;
  after.droppedGate = 3;
  after.droppedTooLong = 4;
  after.droppedMalformed = 5;
  after.framesSkipped = 6;
  after.framesNotPainted = 7;
  after.latencyMedianMs = 4;
  after.paintLatencySamples = 8;
  after.paintLatencyMedianMs = 30;
  ChannelRates r = ratesBetween({}, after, 1);
  EXPECT_EQ(r.dropped, 15u);
  EXPECT_EQ(r.skipped, 13u);
  EXPECT_DOUBLE_EQ(r.latencyMs, 30);

  // The paint median stays at 30 here, so the 4 ms expected below also shows that a median without
  // samples is not used.
  after.framesPainted = 0;
  after.paintLatencySamples = 0;
  r = ratesBetween({}, after, 1);
  EXPECT_DOUBLE_EQ(r.latencyMs, 4) << "no screen: up to the hand-over";
}

TEST(ChannelRates, NoTimeBetweenSnapshotsIsNotARate) {
  // Ten frames arrived in zero seconds: the rates stay 0 instead of being divided by zero, while
  // the picture size is still reported.
  const ChannelRates r = ratesBetween(figures(0, 0, 0, 0), figures(10, 1000, 10, 10), 0);
  EXPECT_FALSE(r.measured);
  EXPECT_EQ(r.receivedFps, 0);
  const auto lines = ratesLines(r);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "704x480");
  EXPECT_EQ(lines[1], "measuring...");
}

TEST(ChannelRates, LinesShowEveryFigure) {
  // Over 2.5 s, 25 frames give 10.0 fps, 24 painted give 9.6, and 250000 bytes give 800 kbit/s.
  const ChannelRates r = ratesBetween(figures(0, 0, 0, 0), figures(25, 250000, 25, 24), 2.5);
  const std::vector<std::string> want = {"704x480", "in 10.0 fps  shown 9.6 fps", "800 kbit/s",
                                         "dropped 0  skipped 0", "latency 0 ms"};
  EXPECT_EQ(ratesLines(r), want);
}

TEST(StreamStatsBytes, CountedWithTheFramesAndReset) {
  StreamStats stats;
  // Each call counts one frame and adds its bytes to that channel alone, so channel 1 stays at 0.
  stats.countReceived(2, 1200);
  stats.countReceived(2, 800);
  stats.countReceived(99, 5); // not a channel: ignored
  EXPECT_EQ(stats.snapshot(2).framesReceived, 2u);
  EXPECT_EQ(stats.snapshot(2).bytesReceived, 2000u);
  EXPECT_EQ(stats.snapshot(1).bytesReceived, 0u);
  stats.reset();
  EXPECT_EQ(stats.snapshot(2).bytesReceived, 0u);
}

} // namespace
} // namespace dvr
