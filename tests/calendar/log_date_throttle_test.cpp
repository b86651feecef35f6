/*
 * Drives a throttle that folds a burst of month requests into one query. The fixture's lambda
 * reads `now`, so time moves when a test changes that field. request() stores a month, a later one
 * replacing it, and tick() answers Idle with nothing stored, Waiting while the clock shows the
 * second of the request, and Due with the month after that, which also uses it up.
 */
#include "calendar/log_date_throttle.h"

#include <gtest/gtest.h>

namespace dvr::calendar {
namespace {

using Tick = LogDateThrottle::Tick;

class LogDateThrottleTest : public ::testing::Test {
protected:
  int64_t now = 1'700'000'000;
  LogDateThrottle throttle{[this] { return now; }};
};

TEST_F(LogDateThrottleTest, ThreePagesWithinOneSecondSendOneQueryForTheLastMonth) {
  const int32_t march = 1709251200, april = 1711929600, may = 1714521600;
  EXPECT_EQ(throttle.tick().tick, Tick::Idle);
  throttle.request(march);
  EXPECT_EQ(throttle.tick().tick, Tick::Waiting) << "the second has not changed yet";
  throttle.request(april);
  throttle.request(may);
  EXPECT_EQ(throttle.tick().tick, Tick::Waiting);

  ++now;
  const auto due = throttle.tick();
  EXPECT_EQ(due.tick, Tick::Due);
  EXPECT_EQ(due.month, may);
  EXPECT_EQ(throttle.tick().tick, Tick::Idle) << "one query for the burst";
  EXPECT_FALSE(throttle.waitingMonth().has_value());
}

// The wait is for the next change of the clock second, not for a whole second.
TEST_F(LogDateThrottleTest, SentAtTheFirstTickAfterTheSecondChanges) {
  throttle.request(1709251200);
  EXPECT_EQ(throttle.lastRequestTime(), now);
  now += 1;
  EXPECT_EQ(throttle.tick().tick, Tick::Due);

  // A later page waits again from its own second.
  throttle.request(1711929600);
  EXPECT_EQ(throttle.tick().tick, Tick::Waiting);
  now += 5;
  EXPECT_EQ(throttle.tick().month, 1711929600);
}

// Due depends on the second being different, not later: a plain greater-than test would hold the
// query for the 3600 seconds set back here.
TEST_F(LogDateThrottleTest, AClockSetBackDoesNotHoldTheQuery) {
  throttle.request(1709251200);
  now -= 3600;
  EXPECT_EQ(throttle.tick().tick, Tick::Due);
}

// Zero is a real month start, so it cannot double as the mark for nothing waiting.
TEST_F(LogDateThrottleTest, JanuaryNineteenSeventyIsAMonthLikeAnyOther) {
  throttle.request(0);
  EXPECT_EQ(throttle.tick().tick, Tick::Waiting);
  ++now;
  const auto due = throttle.tick();
  EXPECT_EQ(due.tick, Tick::Due);
  EXPECT_EQ(due.month, 0);
}

TEST_F(LogDateThrottleTest, ClearDropsTheWaitingMonth) {
  throttle.request(1709251200);
  throttle.clear();
  ++now;
  EXPECT_EQ(throttle.tick().tick, Tick::Idle);
}

} // namespace
} // namespace dvr::calendar
