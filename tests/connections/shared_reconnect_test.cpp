// The hub's shared connections come back by themselves: a recorder that goes down and comes back
// streams to the same subscriptions again; a refusal is not tried again; letting go during the
// wait ends the tries; a dead or stalled recorder does not hold up another's pictures.

#include "connections/connection_hub.h"
#include "connections/hub_test_support.h"
#include "media/tile_sink.h"
#include "support/emulator_process.h"
#include "support/session_fixture.h"
#include "support/unanswering_listener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace dvr::test {
namespace {

using namespace std::chrono_literals;
std::vector<std::string> emulatorArgs(std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--channels", "2",   "--width", "176",
                                   "--height",   "120", "--fps",   "10"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

RecorderKey keyOf(int port) { return {"127.0.0.1", port, "admin"}; }

// A loopback port nothing listens on: a connect to it is refused at once.
int deadPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

int connectionsSeen(const EmulatorProcess &e) {
  int n = 0;
  for (const auto &line : e.lines())
    n += lineEvent(line).rfind("connection from", 0) == 0;
  return n;
}

std::string describe(const SharedState &s) {
  return std::string(sharedKindName(s.kind)) + ": " + sharedStateText(s);
}

TEST(SharedReconnect, ARecorderThatGoesDownAndComesBackStreamsToTheSameTilesAgain) {
  EmulatorProcess emulator(emulatorArgs({"--down-after", "4", "--down-for", "2"}));
  ASSERT_GT(emulator.port(), 0);
  ConnectionHub hub;
  const RecorderKey key = keyOf(emulator.port());
  CountingTile first, second;
  TileSubscription a = hub.subscribe(key, "1111", 0, first);
  TileSubscription b = hub.subscribe(key, "1111", 1, second);
  ASSERT_TRUE(waitUntil([&] { return first.pictures() > 0 && second.pictures() > 0; }, 30s))
      << describe(hub.sharedState(key));
  EXPECT_EQ(hub.sharedState(key).kind, SharedKind::Connected);

  // The recorder goes away: the connection waits for its next try and counts it down.
  bool sawCountdown = false;
  ASSERT_TRUE(waitUntil(
      [&] {
        const SharedState s = hub.sharedState(key);
        if (s.kind == SharedKind::Reconnecting && s.secondsToRetry() > 0)
          sawCountdown = sharedStateText(s).find(" - reconnecting in ") != std::string::npos;
        return s.reconnects > 0;
      },
      60s))
      << describe(hub.sharedState(key));
  EXPECT_TRUE(sawCountdown) << "no countdown was shown while the recorder was away";

  // Back: the same subscriptions get pictures again, on the same channels, over one connection.
  const int firstBefore = first.pictures();
  const int secondBefore = second.pictures();
  ASSERT_TRUE(waitUntil(
      [&] { return first.pictures() > firstBefore && second.pictures() > secondBefore; }, 30s))
      << describe(hub.sharedState(key));
  EXPECT_EQ(hub.connectionCount(), 1);
  EXPECT_EQ(hub.sharedChannels(key), (std::vector<int>{0, 1}));
}

struct RefusalCase {
  const char *name;
  std::vector<std::string> emulatorOptions;
  const char *password;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class SharedRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SharedRefusal, IsNotTriedAgainAndKeepsItsText) {
  EmulatorProcess emulator(emulatorArgs(GetParam().emulatorOptions));
  ASSERT_GT(emulator.port(), 0);
  ConnectionHub hub;
  const RecorderKey key = keyOf(emulator.port());
  CountingTile tile;
  TileSubscription s = hub.subscribe(key, GetParam().password, 0, tile);
  ASSERT_TRUE(waitUntil([&] { return hub.sharedState(key).kind == SharedKind::Refused; }, 30s))
      << describe(hub.sharedState(key));
  const int seen = connectionsSeen(emulator);
  EXPECT_GT(seen, 0);
  // Longer than the first retry could wait (1 s and its jitter): nothing more may arrive.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(connectionsSeen(emulator), seen) << "a refused connection was tried again";
  const SharedState state = hub.sharedState(key);
  EXPECT_EQ(state.kind, SharedKind::Refused);
  EXPECT_EQ(state.secondsToRetry(), 0);
  EXPECT_FALSE(state.text.empty());
  EXPECT_EQ(sharedStateText(state), state.text) << "a refusal shows no countdown";
  EXPECT_EQ(state.text, s.recorder().status().text) << "the refusal's own text is kept";
}

INSTANTIATE_TEST_SUITE_P(Refusals, SharedRefusal,
                         ::testing::Values(RefusalCase{"WrongPassword", {}, "wrong"},
                                           RefusalCase{
                                               "RecorderOfAnotherMake", {"--oem", "9"}, "1111"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A holder that stops the session on purpose is not overruled: no retry follows.
TEST(SharedReconnect, AHolderStoppingTheSessionEndsTheTries) {
  EmulatorProcess emulator(emulatorArgs());
  ASSERT_GT(emulator.port(), 0);
  ConnectionHub hub;
  const RecorderKey key = keyOf(emulator.port());
  LiveConnection claim = hub.share(key, "1111");
  ASSERT_TRUE(waitUntil([&] { return hub.sharedState(key).kind == SharedKind::Connected; }, 30s))
      << describe(hub.sharedState(key));
  claim.recorder().stopTcpCommThread();
  ASSERT_TRUE(waitUntil([&] { return hub.sharedState(key).kind == SharedKind::Idle; }, 30s))
      << describe(hub.sharedState(key));
  const int seen = connectionsSeen(emulator);
  // Longer than the first retry could wait (1 s and its jitter).
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(connectionsSeen(emulator), seen) << "a stopped connection was tried again";
  EXPECT_EQ(hub.sharedState(key).kind, SharedKind::Idle);
  EXPECT_EQ(hub.connectionCount(), 1) << "the claim still holds the connection";
}

// Letting go while a retry waits, after a first try that failed or after a connection that was
// up: the hub holds nothing afterwards and no thread of it is left to try again.
class LettingGo : public ::testing::TestWithParam<bool> {};

TEST_P(LettingGo, DuringTheWaitEndsTheTries) {
  const bool wasUp = GetParam();
  std::unique_ptr<EmulatorProcess> emulator;
  if (wasUp) {
    emulator = std::make_unique<EmulatorProcess>(emulatorArgs());
    ASSERT_GT(emulator->port(), 0);
  }
  // A sanitizer's runtime starts a thread of its own with the process's first thread: one is
  // started and joined first, so that the count below is of the hub's threads alone.
  std::thread([] {}).join();
  const int threadsBefore = threadCount();
  ConnectionHub hub;
  const RecorderKey key = keyOf(wasUp ? emulator->port() : deadPort());
  CountingTile tile;
  TileSubscription s = hub.subscribe(key, "1111", 0, tile);
  if (wasUp) {
    ASSERT_TRUE(waitUntil([&] { return tile.pictures() > 0; }, 30s))
        << describe(hub.sharedState(key));
    emulator->stop();
  }
  ASSERT_TRUE(waitUntil([&] { return hub.sharedState(key).kind == SharedKind::Reconnecting; }, 30s))
      << describe(hub.sharedState(key));
  EXPECT_FALSE(hub.sharedState(key).text.empty());
  s.reset();
  EXPECT_EQ(hub.connectionCount(), 0);
  EXPECT_TRUE(hub.sharedRecorders().empty());
  EXPECT_EQ(hub.sharedState(key).kind, SharedKind::Idle);
  // The emulator's log reader ends with it: fewer threads than before is fine, more is not.
  EXPECT_TRUE(waitUntil([&] { return threadCount() <= threadsBefore; }, 10s))
      << "threads left: " << threadCount() - threadsBefore;
}

INSTANTIATE_TEST_SUITE_P(SharedReconnect, LettingGo, ::testing::Bool(), [](const auto &info) {
  return std::string(info.param ? "AfterALoss" : "AfterAFailedFirstTry");
});

// One recorder has nothing listening, another never answers the connect; the third's pictures
// flow all along, also while the others are tried again.
TEST(SharedReconnect, ADeadAndAStalledRecorderDoNotHoldUpAnother) {
  EmulatorProcess emulator(emulatorArgs());
  ASSERT_GT(emulator.port(), 0);
  UnansweringListener stalled;
  ConnectionHub hub;
  const RecorderKey dead = keyOf(deadPort());
  const RecorderKey silent = keyOf(stalled.port());
  const RecorderKey good = keyOf(emulator.port());
  CountingTile deadTile, silentTile, goodTile;
  TileSubscription d = hub.subscribe(dead, "1111", 0, deadTile);
  TileSubscription q = hub.subscribe(silent, "1111", 0, silentTile);
  TileSubscription g = hub.subscribe(good, "1111", 1, goodTile);
  ASSERT_TRUE(waitUntil([&] { return goodTile.pictures() > 0; }, 30s))
      << describe(hub.sharedState(good));
  // The dead one fails and is tried again; the good one keeps streaming meanwhile.
  ASSERT_TRUE(waitUntil(
      [&] {
        const SharedState s = hub.sharedState(dead);
        return s.kind == SharedKind::Reconnecting && s.failures >= 2;
      },
      60s))
      << describe(hub.sharedState(dead));
  const int before = goodTile.pictures();
  EXPECT_TRUE(waitUntil([&] { return goodTile.pictures() > before + 10; }, 30s));
  EXPECT_EQ(hub.sharedState(good).kind, SharedKind::Connected);
  EXPECT_EQ(deadTile.pictures() + silentTile.pictures(), 0);
  EXPECT_NE(hub.sharedState(silent).kind, SharedKind::Connected);
  EXPECT_EQ(hub.connectionCount(), 3);
}

} // namespace
} // namespace dvr::test
