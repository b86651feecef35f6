// The window's reconnection rules on a clock of the test's own: which ends are tried again, the
// back-off between tries, the countdown text, and what ends the tries.

#include "live/auto_reconnect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace dvr {
namespace {

using namespace std::chrono_literals;
using TimePoint = wall::ReconnectSchedule::TimePoint;

SessionStatus ended(SessionEnd end, const char *text) {
  static uint64_t sequence = 0;
  SessionStatus s;
  s.state = SessionState::Idle;
  s.end = end;
  s.text = text;
  s.sequence = ++sequence;
  return s;
}

SessionStatus connected() {
  SessionStatus s;
  s.state = SessionState::Connected;
  s.text = "Connected";
  return s;
}

class AutoReconnectTest : public ::testing::Test {
protected:
  TimePoint now{};
  int retries = 0;
  std::vector<QString> shown;
  // No jitter: a draw of 0.5 keeps each delay at its base.
  AutoReconnect reconnect{[this] { ++retries; }, nullptr, [this] { return now; },
                          [] { return 0.5; }};

  void SetUp() override {
    QObject::connect(&reconnect, &AutoReconnect::countdownChanged,
                     [this](const QString &t) { shown.push_back(t); });
  }
  // Moves the clock and lets the countdown look at it.
  void after(std::chrono::milliseconds time) {
    now += time;
    reconnect.tick();
  }
};

TEST_F(AutoReconnectTest, ALostConnectionIsTriedAgainAfterTheBackOffWithACountdown) {
  reconnect.userConnected();
  reconnect.statusChanged(connected());
  reconnect.statusChanged(ended(SessionEnd::Lost, "Disconnected"));
  ASSERT_TRUE(reconnect.waiting());
  EXPECT_EQ(reconnect.countdownText(), "Disconnected - reconnecting in 1 s");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Disconnected - reconnecting in 1 s");
  after(900ms);
  EXPECT_EQ(retries, 0);
  after(100ms);
  EXPECT_EQ(retries, 1) << "due after 1 s";
  EXPECT_TRUE(reconnect.retrying());

  // The try fails (nothing listens yet): 2 s, then 4 s, counting down in whole seconds.
  reconnect.statusChanged(ended(SessionEnd::Failed, "Connection Failed"));
  EXPECT_EQ(reconnect.countdownText(), "Connection Failed - reconnecting in 2 s");
  after(1500ms);
  EXPECT_EQ(shown.back(), "Connection Failed - reconnecting in 1 s");
  after(500ms);
  EXPECT_EQ(retries, 2);
  reconnect.statusChanged(ended(SessionEnd::Failed, "Connection Failed"));
  EXPECT_EQ(reconnect.countdownText(), "Connection Failed - reconnecting in 4 s");
  after(4s);
  EXPECT_EQ(retries, 3);

  // Back: the next loss starts from 1 s again.
  reconnect.statusChanged(connected());
  EXPECT_FALSE(reconnect.waiting());
  reconnect.statusChanged(ended(SessionEnd::Lost, "Disconnected"));
  EXPECT_EQ(reconnect.countdownText(), "Disconnected - reconnecting in 1 s");
}

// What ends the tries, each after a lost connection that was counting down.
TEST_F(AutoReconnectTest, ARefusalTheUserAndThePreferenceEndTheTries) {
  struct Case {
    const char *name;
    std::function<void(AutoReconnect &)> end;
    int tries; // started before the end
  };
  const Case cases[] = {
      {"a refusal on the try",
       [](AutoReconnect &r) {
         r.tick(); // the try starts
         r.statusChanged(ended(SessionEnd::Refused, "Invalid ID or Password"));
       },
       1},
      {"Disconnect during the countdown", [](AutoReconnect &r) { r.userStopped(); }, 0},
      {"the preference turned off", [](AutoReconnect &r) { r.setEnabled(false); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    reconnect.setEnabled(true);
    reconnect.userConnected();
    reconnect.statusChanged(connected());
    reconnect.statusChanged(ended(SessionEnd::Lost, "Disconnected"));
    ASSERT_TRUE(reconnect.waiting());
    now += 2s; // the first try is due
    const int before = retries;
    c.end(reconnect);
    EXPECT_FALSE(reconnect.waiting());
    EXPECT_TRUE(reconnect.countdownText().isEmpty());
    after(10min);
    EXPECT_EQ(retries, before + c.tries) << "none after the end";
    EXPECT_FALSE(reconnect.waiting());
  }
  EXPECT_TRUE(shown.back().isEmpty()) << "turning the preference off ends the countdown shown";
}

// Only a connection that was up is tried again by itself: a first Connect that never got through
// (a typo in the address) is the user's to repeat, and so is anything with the preference off.
TEST_F(AutoReconnectTest, AFirstConnectThatFailsAndALossWithThePreferenceOffAreNotTried) {
  reconnect.userConnected();
  reconnect.statusChanged(ended(SessionEnd::Failed, "Connection Failed"));
  EXPECT_FALSE(reconnect.waiting());

  reconnect.setEnabled(false);
  reconnect.userConnected();
  reconnect.statusChanged(connected());
  reconnect.statusChanged(ended(SessionEnd::Lost, "Disconnected"));
  EXPECT_FALSE(reconnect.waiting());
  after(1min);
  EXPECT_EQ(retries, 0);
}

} // namespace
} // namespace dvr
