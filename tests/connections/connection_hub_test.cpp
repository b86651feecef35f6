// The hub of recorder connections against the real emulator: one shared connection per recorder
// for every tile that shows one of its channels, video on while some tile shows a channel, and a
// connection that ends in order when the last claim on it goes, also when its recorder stalls.

#include "connections/connection_hub.h"
#include "connections/hub_test_support.h"
#include "media/tile_sink.h"
#include "support/emulator_process.h"
#include "support/recording_view.h"
#include "support/session_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace dvr::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "live video on" / "off" lines of a channel in the emulator's log from `from` on.
int videoLines(const std::vector<std::string> &lines, size_t from, int channel,
               const std::string &event) {
  int n = 0;
  for (size_t i = from; i < lines.size(); ++i)
    n += lineChannel(lines[i]) == channel && lineEvent(lines[i]) == event;
  return n;
}

int videoLines(const EmulatorProcess &e, size_t from, int channel, const std::string &event) {
  return videoLines(e.lines(), from, channel, event);
}

// The emulator's live transfer lines, for a failure's message.
std::string videoLog(const EmulatorProcess &e) {
  std::string log;
  for (const auto &line : e.lines()) {
    if (lineEvent(line).rfind("live video", 0) == 0)
      log += line + "\n";
  }
  return log;
}

std::vector<std::string> emulatorArgs(std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--channels", "4",   "--width", "176",
                                   "--height",   "120", "--fps",   "10"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

RecorderKey keyOf(const EmulatorProcess &e) { return {"127.0.0.1", e.port(), "admin"}; }

TEST(ConnectionHub, TwoWindowsShareOneConnectionAndAChannelStaysOnWhileAnyTileShowsIt) {
  EmulatorProcess emulator(emulatorArgs());
  ASSERT_GT(emulator.port(), 0);
  ConnectionHub hub;
  CountingTile firstWindow, secondWindow, otherChannel;
  TileSubscription a = hub.subscribe(keyOf(emulator), "1111", 2, firstWindow);
  TileSubscription b = hub.subscribe(keyOf(emulator), "1111", 2, secondWindow);
  TileSubscription c = hub.subscribe(keyOf(emulator), "1111", 3, otherChannel);
  EXPECT_EQ(hub.connectionCount(), 1) << "one connection for the recorder";
  EXPECT_EQ(hub.sharedChannels(keyOf(emulator)), (std::vector<int>{2, 3}));
  ASSERT_TRUE(waitUntil(
      [&] {
        return firstWindow.pictures() > 3 && secondWindow.pictures() > 3 &&
               otherChannel.pictures() > 3;
      },
      20s))
      << a.recorder().status().text;
  EXPECT_EQ(videoLines(emulator, 0, 0, "live video on"), 0) << "channel 0 is shown nowhere";

  // The first window stops showing channel 2; the second still does: its video stays on.
  const size_t from = emulator.lineCount();
  a.reset();
  const int before = secondWindow.pictures();
  ASSERT_TRUE(waitUntil([&] { return secondWindow.pictures() > before + 5; }, 20s));
  EXPECT_EQ(videoLines(emulator, from, 2, "live video off"), 0)
      << "a channel another tile shows was switched off";

  // Nobody shows channel 2 any more: its video goes off, channel 3's stays.
  b.reset();
  ASSERT_TRUE(emulator.waitFor(
      from,
      [&](const auto &lines) {
        return videoLines(lines, 0, 2, "live video off") > 0; // lines from `from` on
      },
      20s))
      << videoLog(emulator);
  EXPECT_EQ(hub.sharedChannels(keyOf(emulator)), (std::vector<int>{3}));
  EXPECT_EQ(hub.connectionCount(), 1);

  // The last tile goes: so does the connection.
  c.reset();
  EXPECT_EQ(hub.connectionCount(), 0);
  EXPECT_TRUE(hub.sharedRecorders().empty());
}

TEST(ConnectionHub, AConnectionOfOnesOwnIsNotSharedAndEndsWithItsHandle) {
  EmulatorProcess emulator(emulatorArgs());
  ASSERT_GT(emulator.port(), 0);
  ConnectionHub hub;
  RecordingView view;
  LiveConnection mine = hub.open<LiveSession, LiveMediaPipeline>(view);
  CountingTile tile;
  TileSubscription shared = hub.subscribe(keyOf(emulator), "1111", 1, tile);
  EXPECT_EQ(hub.connectionCount(), 2) << "a window's own connection is never the shared one";
  mine.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  mine.recorder().startTcpCommThread();
  ASSERT_EQ(
      mine.recorder().waitForState({SessionState::AllChannelsPlaying, SessionState::Idle}, 20s),
      SessionState::AllChannelsPlaying);
  mine.reset();
  EXPECT_EQ(hub.connectionCount(), 1);
  EXPECT_TRUE(waitUntil([&] { return tile.pictures() > 0; }, 20s)) << "the shared one goes on";
}

// A recorder that stops answering while streaming: the last tile's leaving ends the connection
// in order, within the session's own time-outs, and leaves no thread, no descriptor and no
// picture behind.
TEST(ConnectionHub, TheLastTileLeavingAStalledRecorderEndsEverythingInOrder) {
  EmulatorProcess emulator(emulatorArgs({"--stall-after", "2"}));
  ASSERT_GT(emulator.port(), 0);
  ConnectionHub hub;
  const int threadsBefore = threadCount();
  CountingTile tile;
  TileSubscription s = hub.subscribe(keyOf(emulator), "1111", 1, tile);
  ASSERT_TRUE(waitUntil([&] { return tile.pictures() > 0; }, 20s));
  // The recorder stalls: it answers nothing more and its sends back up.
  ASSERT_TRUE(emulator.waitFor(
      0,
      [](const std::vector<std::string> &lines) {
        for (const auto &line : lines) {
          if (lineEvent(line) == "fault: stalled, no more answers")
            return true;
        }
        return false;
      },
      20s));
  const auto start = Clock::now();
  s.reset();
  tile.close();
  EXPECT_LT(Clock::now() - start, 8s) << "leaving waited on the stalled recorder";
  EXPECT_EQ(hub.connectionCount(), 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(tile.afterClose(), 0) << "a picture reached a tile that had left";
  EXPECT_TRUE(waitUntil([&] { return threadCount() == threadsBefore; }, 5s))
      << "threads left: " << threadCount() - threadsBefore;
}

} // namespace
} // namespace dvr::test
