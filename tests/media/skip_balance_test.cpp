// Evening out the skipped frames over the channels.

#include "media/skip_balance.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

TEST(BalancedLateScale, ChannelsAboveTheMeanGiveUpSoonerThoseBelowHoldOn) {
  struct Case {
    double share, mean, scale;
  };
  const Case cases[] = {
      {0.5, 0.5, 1.0},                        // at the mean: the plain limits
      {1.0, 0.5, 0.5},                        // twice the mean share
      {0.25, 0.5, 1.5},                       // half of it: held longer, up to 1.5
      {0.0, 0.5, 1.5},                        // starved
      {0.6, 0.4, 0.4 / 0.6}, {0.3, 0.0, 1.0}, // nothing known of the others
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(balancedLateScale(c.share, c.mean), c.scale) << c.share << " of " << c.mean;
  }
}

TEST(SkipBalance, SharesAreTakenOverOneSecondPerChannel) {
  constexpr int64_t kMs = 1'000'000;
  SkipBalance balance;
  balance.start(3);
  EXPECT_DOUBLE_EQ(balance.lateScale(0), 1.0) << "nothing known yet";
  // Channel 0 decodes every frame, channel 1 one in four, channel 2 one in two, 30 a second.
  for (int f = 0; f <= 31; ++f) {
    const int64_t now = int64_t{f} * 34 * kMs;
    balance.noteFrame(0, true, now);
    balance.noteFrame(1, f % 4 == 0, now);
    balance.noteFrame(2, f % 2 == 0, now);
  }
  const double mean = (1.0 + 0.25 + 0.5) / 3; // the shares the first full second gave
  EXPECT_NEAR(balance.lateScale(0), mean / 1.0, 0.03);
  EXPECT_NEAR(balance.lateScale(1), 1.5, 0.03) << "capped";
  EXPECT_NEAR(balance.lateScale(2), mean / 0.5, 0.05);
  EXPECT_DOUBLE_EQ(balance.lateScale(3), 1.0) << "beyond the running channels";
  balance.start(3);
  EXPECT_DOUBLE_EQ(balance.lateScale(1), 1.0) << "a new run forgets the old shares";
}

} // namespace
} // namespace dvr
