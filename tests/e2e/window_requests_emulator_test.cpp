// Requests from the window while channels are still in their handshake: they never reach a
// channel before its PLAY is answered (its replies are matched to the last request sent), so the
// session still logs in every channel and starts video; and the layout on screen is what streams.

#include "support/emulator_process.h"
#include "support/session_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace dvr::test {
namespace {

// Per channel, the emulator's events in the order they happened.
std::map<int, std::vector<std::string>> eventsByChannel(const EmulatorProcess &emulator) {
  std::map<int, std::vector<std::string>> out;
  for (const std::string &line : emulator.lines())
    out[lineChannel(line)].push_back(lineEvent(line));
  return out;
}

TEST(WindowRequestsWithEmulator, PtzPressedDuringTheHandshakesBreaksNone) {
  // Slow replies stretch every channel's handshake over seconds.
  EmulatorProcess emulator({"--channels", "4", "--width", "64", "--height", "48", "--fps", "10",
                            "--reply-delay", "150"});
  ASSERT_GT(emulator.port(), 0);
  SessionUnderTest s;
  s.connect(emulator.port());
  // Press and release on channel 0 and on a further channel, over and over, each until that
  // channel's handshake is done.
  std::map<int, int> refused;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    const SessionState state = s.session.recorder().state();
    if (state == SessionState::AllChannelsPlaying || state == SessionState::Idle)
      break;
    for (int ch : {0, 2}) {
      if (s.session.recorder().channelReady(ch))
        continue;
      refused[ch] += s.session.recorder().queuePtzControl(ch, 1, 1) ? 0 : 1;
      s.session.recorder().queuePtzControl(ch, 0, 1);
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(s.session.recorder().state(), SessionState::AllChannelsPlaying) << s.view.lastStatus();
  EXPECT_GT(refused[0], 0) << "no press came during channel 0's handshake";
  EXPECT_GT(refused[2], 0) << "no press came during channel 2's handshake";

  // Every channel logged in and got its video.
  ASSERT_TRUE(emulator.waitFor(0, [](const std::vector<std::string> &lines) {
    int on = 0;
    for (const auto &l : lines)
      on += lineEvent(l) == "live video on";
    return on >= 4;
  }));
  // A press now reaches the recorder.
  EXPECT_TRUE(s.session.recorder().queuePtzControl(2, 1, 1));
  ASSERT_TRUE(emulator.waitFor(0, [](const std::vector<std::string> &lines) {
    for (const auto &l : lines)
      if (lineChannel(l) == 2 && lineEvent(l) == "PTZ up")
        return true;
    return false;
  }));
  for (const auto &[ch, events] : eventsByChannel(emulator)) {
    if (ch < 0)
      continue;
    SCOPED_TRACE("channel " + std::to_string(ch));
    const auto play = std::find(events.begin(), events.end(), "PLAY (live)");
    ASSERT_NE(play, events.end());
    for (auto e = events.begin(); e != events.end(); ++e) {
      EXPECT_EQ(e->find("before login"), std::string::npos) << *e;
      if (e->rfind("PTZ", 0) == 0) {
        EXPECT_GT(e, play) << "a PTZ command went out before PLAY";
      }
    }
  }
  s.session.recorder().stopTcpCommThread();
  EXPECT_EQ(s.view.lastStatus(), "Disconnected");
}

TEST(WindowRequestsWithEmulator, OnlyTheChannelsOnScreenStreamOnceAllPlay) {
  EmulatorProcess emulator({"--channels", "8", "--width", "64", "--height", "48", "--fps", "10"});
  ASSERT_GT(emulator.port(), 0);
  SessionUnderTest s;
  // The window shows the second group of the 4-tile layout before it connects.
  s.session.recorder().queueLiveLayout(ChannelsOnScreen::of({4, 5, 6, 7}));
  s.connect(emulator.port());
  ASSERT_EQ(s.session.recorder().waitForState(
                {SessionState::AllChannelsPlaying, SessionState::Idle}, 10s),
            SessionState::AllChannelsPlaying);
  ASSERT_TRUE(emulator.waitFor(0, [](const std::vector<std::string> &lines) {
    int on = 0;
    for (const auto &l : lines)
      on += lineEvent(l) == "live video on";
    return on >= 4;
  }));
  // A while later still only those four have been switched on.
  std::this_thread::sleep_for(500ms);
  for (const auto &[ch, events] : eventsByChannel(emulator)) {
    if (ch < 0)
      continue;
    const bool on = std::find(events.begin(), events.end(), "live video on") != events.end();
    EXPECT_EQ(on, ch >= 4 && ch <= 7) << "channel " << ch;
  }
  s.session.recorder().stopTcpCommThread();
}

} // namespace
} // namespace dvr::test
