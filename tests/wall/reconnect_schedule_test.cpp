/*
 * Drives a ReconnectSchedule with a clock moved by hand and a chosen random draw, so that waits of
 * seconds or hours pass at once. Events go in through calls such as start(), connected(), failed()
 * and retryStarted(), and the tests read the outcome from state(), timeLeft() and due(). The delay
 * grows with each failure in a row, while a success or a new start takes it back to the shortest.
 * The last part checks the countdown text built from the time left.
 */
#include "wall/reconnect_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace dvr::wall {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using State = ReconnectSchedule::State;

class ReconnectScheduleTest : public ::testing::Test {
protected:
  // Stands before schedule, as does draw, so that both are initialised before its lambdas can read
  // them. Assigning to either is enough to change what the schedule sees.
  ReconnectSchedule::TimePoint now{std::chrono::hours(1000)};
  double draw = 0.5; // the middle of the jitter range: the delays as they are
  ReconnectSchedule schedule{[this] { return now; }, [this] { return draw; }};

  // Lets the clock run to the next attempt, checking that it is not due a millisecond before;
  // returns the wait.
  milliseconds waitForRetry() {
    const auto next = schedule.nextAttempt();
    EXPECT_TRUE(next.has_value());
    // EXPECT_TRUE does not end the function, so this return keeps the empty optional from being
    // read. The -1 ms matches no expected wait.
    if (!next)
      return milliseconds(-1);
    const auto wait = std::chrono::duration_cast<milliseconds>(*next - now);
    now = *next - 1ms;
    EXPECT_FALSE(schedule.due());
    now = *next;
    EXPECT_TRUE(schedule.due());
    // Needed before the next failed(): a failure reported while the retry still waits would not be
    // counted, and the delay would not grow.
    schedule.retryStarted();
    EXPECT_FALSE(schedule.due()) << "an attempt runs; nothing more is due";
    return wait;
  }
};

TEST_F(ReconnectScheduleTest, DelaysDoubleFromOneSecondToSixteenThenStayAtThirty) {
  schedule.start();
  schedule.connected();
  schedule.failed(); // lost once connected
  std::vector<milliseconds> waits;
  waits.push_back(waitForRetry());
  // One loss and seven failed retries give eight waits. The sixth would double to 32 s but is held
  // at 30 s.
  for (int attempt = 0; attempt < 7; ++attempt) {
    schedule.failed(); // the retry failed as well
    waits.push_back(waitForRetry());
  }
  EXPECT_EQ(waits, (std::vector<milliseconds>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}));
  EXPECT_EQ(schedule.state(), State::Attempting);
}

TEST_F(ReconnectScheduleTest, TheRandomSourceStretchesOrShrinksEachDelayByUpToAFifth) {
  struct Case {
    double draw;
    milliseconds first;
    milliseconds sixth;
  };
  // The factor is 0.8 + 0.4 * draw: 0.25 gives 0.9, so 1 s becomes 900 ms and 30 s becomes 27 s.
  // It applies after the limit, so a wait can reach 36 s. Draws outside 0 to 1 count as the nearer
  // bound.
  const Case cases[] = {{0.0, 800ms, 24s},  {0.25, 900ms, 27s}, {0.75, 1100ms, 33s},
                        {1.0, 1200ms, 36s}, {-5.0, 800ms, 24s}, {7.0, 1200ms, 36s}};
  for (const Case &c : cases) {
    ReconnectSchedule s([this] { return now; }, [&] { return c.draw; });
    s.failed();
    EXPECT_EQ(s.timeLeft(), c.first) << c.draw;
    // The failure above was the first; five more bring the count to six, where the limit of 30 s
    // holds.
    for (int failures = 2; failures <= 6; ++failures) {
      s.retryStarted();
      s.failed();
    }
    EXPECT_EQ(s.timeLeft(), c.sixth) << c.draw;
  }
}

TEST_F(ReconnectScheduleTest, JitterStaysWithinBoundsAndSpreadsOverManyDraws) {
  ReconnectSchedule s([this] { return now; }, ReconnectSchedule::defaultRandom());
  milliseconds shortest = 1h, longest = 0ms;
  for (int draws = 0; draws < 10000; ++draws) {
    // Resets the count, so each draw is applied to the first delay of 1 s.
    s.connected();
    s.failed();
    const milliseconds wait = s.timeLeft();
    ASSERT_GE(wait, 800ms);
    ASSERT_LE(wait, 1200ms);
    shortest = std::min(shortest, wait);
    longest = std::max(longest, wait);
  }
  // With 10000 uniform draws the extremes come within a few milliseconds of the bounds.
  EXPECT_LT(shortest, 810ms);
  EXPECT_GT(longest, 1190ms);
}

TEST_F(ReconnectScheduleTest, ARefusalEndsTheRetriesUntilTheUserStartsAgain) {
  schedule.failed();
  schedule.retryStarted();
  schedule.refused();
  EXPECT_EQ(schedule.state(), State::Refused);
  EXPECT_FALSE(schedule.nextAttempt().has_value());
  schedule.failed(); // a late report changes nothing
  // Far beyond the longest wait of 36 s, so it is the refusal that keeps due() false, not the
  // clock.
  now += 1h;
  EXPECT_FALSE(schedule.due());
  EXPECT_EQ(schedule.timeLeft(), 0ms);

  schedule.start();
  EXPECT_EQ(schedule.failures(), 0);
  schedule.failed();
  EXPECT_EQ(schedule.timeLeft(), 1s) << "a new start begins again from the shortest delay";
}

TEST_F(ReconnectScheduleTest, AStopByTheUserEndsTheRetries) {
  schedule.failed();
  EXPECT_EQ(schedule.state(), State::Waiting);
  schedule.stop();
  EXPECT_EQ(schedule.state(), State::Stopped);
  // As after a refusal, a failure that comes in late must not set the retries going again.
  schedule.failed();
  now += 1h;
  EXPECT_FALSE(schedule.due());
  EXPECT_FALSE(schedule.nextAttempt().has_value());
}

TEST_F(ReconnectScheduleTest, ASuccessResetsTheDelays) {
  for (int failures = 0; failures < 4; ++failures) {
    schedule.failed();
    schedule.retryStarted();
  }
  EXPECT_EQ(schedule.failures(), 4);
  schedule.connected();
  EXPECT_EQ(schedule.state(), State::Idle);
  EXPECT_EQ(schedule.failures(), 0);
  // Without the reset this would be the fifth failure in a row and wait 16 s.
  schedule.failed();
  EXPECT_EQ(schedule.timeLeft(), 1s);
}

TEST_F(ReconnectScheduleTest, AFailureReportedWhileARetryWaitsIsNotCountedTwice) {
  schedule.failed();
  now += 300ms;
  schedule.failed();
  EXPECT_EQ(schedule.failures(), 1);
  // 1000 - 300 ms: the second report leaves the running deadline where it was. Had it counted, the
  // wait would be 2 s.
  EXPECT_EQ(schedule.timeLeft(), 700ms);
}

TEST_F(ReconnectScheduleTest, HowASessionEndedDecidesWhatFollows) {
  struct Case {
    SessionEnd end;
    State state;
  };
  const Case cases[] = {{SessionEnd::Lost, State::Waiting},
                        {SessionEnd::Failed, State::Waiting},
                        {SessionEnd::Refused, State::Refused},
                        {SessionEnd::Stopped, State::Stopped},
                        {SessionEnd::None, State::Attempting}};
  for (const Case &c : cases) {
    ReconnectSchedule s([this] { return now; }, [this] { return draw; });
    // Puts the schedule in Attempting, the state that SessionEnd::None must leave unchanged.
    s.start();
    s.sessionEnded(c.end);
    EXPECT_EQ(s.state(), c.state) << sessionEndName(c.end);
  }
}

TEST_F(ReconnectScheduleTest, TheCountdownShowsTheSecondsLeftRoundedUp) {
  for (int i = 0; i < 4; ++i) { // the fifth failure in a row waits 16 s
    schedule.failed();
    schedule.retryStarted();
  }
  schedule.failed();
  EXPECT_EQ(schedule.timeLeft(), 16s);
  // 16 s less 12.8 s leaves 3.2 s, shown as 4: rounding down would show 0 while time is still
  // left.
  now += 12s + 800ms;
  EXPECT_EQ(schedule.timeLeft(), 3200ms);
  EXPECT_EQ(schedule.secondsLeft(), 4);
  EXPECT_EQ(reconnectCountdownText("Disconnected", schedule.timeLeft()),
            "Disconnected - reconnecting in 4 s");
  now += 3199ms;
  EXPECT_EQ(reconnectCountdownText("Disconnected", schedule.timeLeft()),
            "Disconnected - reconnecting in 1 s");
  EXPECT_EQ(schedule.secondsLeft(), 1);
  // At exactly zero the text drops its number, and the attempt becomes due at the same moment.
  now += 1ms;
  EXPECT_EQ(reconnectCountdownText("Disconnected", schedule.timeLeft()),
            "Disconnected - reconnecting");
  EXPECT_EQ(schedule.secondsLeft(), 0);
  EXPECT_TRUE(schedule.due());
}

TEST(ReconnectCountdownText, RoundsUpAndKeepsTheEndText) {
  struct Case {
    const char *end;
    milliseconds left;
    const char *text;
  };
  // 3001 ms already shows 4 s, while 4000 ms does not go on to 5. Zero and negative times give the
  // text without a number.
  const Case cases[] = {
      {"Disconnected", 4000ms, "Disconnected - reconnecting in 4 s"},
      {"Disconnected", 3001ms, "Disconnected - reconnecting in 4 s"},
      {"Disconnected", 1ms, "Disconnected - reconnecting in 1 s"},
      {"Connection Failed", 30000ms, "Connection Failed - reconnecting in 30 s"},
      {"Connection Failed", 35999ms, "Connection Failed - reconnecting in 36 s"},
      {"Disconnected", 0ms, "Disconnected - reconnecting"},
      {"Disconnected", -20ms, "Disconnected - reconnecting"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(reconnectCountdownText(c.end, c.left), c.text);
}

} // namespace
} // namespace dvr::wall
