// A tile's paint meter: the gaps a person watching would notice, an open gap counted as it grows,
// a restart, and the latency percentiles over the recent pictures only.
#include "live/paint_meter.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

constexpr int64_t kMs = 1'000'000;

TEST(PaintMeter, TheLongestGapIncludesOneStillOpenAndARestartStartsItAgain) {
  PaintMeter meter;
  meter.restart(0);
  for (const int64_t at : {100, 133, 166, 700, 733})
    meter.painted(at * kMs, 20 * kMs);
  PaintMeter::Figures f = meter.figures(800 * kMs);
  EXPECT_EQ(f.pictures, 5u);
  EXPECT_EQ(f.longestGapNs, 534 * kMs) << "from 166 to 700 ms";
  // Nothing painted for two seconds: the gap still open is the longest now.
  f = meter.figures(2733 * kMs);
  EXPECT_EQ(f.longestGapNs, 2000 * kMs);

  meter.restart(3000 * kMs);
  f = meter.figures(3000 * kMs);
  EXPECT_EQ(f.pictures, 0u);
  EXPECT_EQ(f.longestGapNs, 0);
  EXPECT_EQ(f.latencyP50Ns, 0) << "no picture since the restart";
  meter.painted(3050 * kMs, 10 * kMs);
  EXPECT_EQ(meter.figures(3060 * kMs).longestGapNs, 50 * kMs) << "from the restart";
}

TEST(PaintMeter, LatencyPercentilesCoverTheRecentPicturesOnly) {
  PaintMeter meter;
  meter.restart(0);
  // An old slow stretch, then enough quick pictures to push it out of the kept ones.
  int64_t now = 0;
  for (int i = 0; i < 500; ++i)
    meter.painted(now += 33 * kMs, 900 * kMs);
  for (int i = 0; i < 2000; ++i)
    meter.painted(now += 33 * kMs, (i % 50 == 0 ? 250 : 40) * kMs);
  const PaintMeter::Figures f = meter.figures(now);
  EXPECT_EQ(f.pictures, 2500u);
  EXPECT_EQ(f.latencyP50Ns, 40 * kMs);
  EXPECT_EQ(f.latencyP99Ns, 250 * kMs) << "one in fifty is slow";
}

} // namespace
} // namespace dvr
