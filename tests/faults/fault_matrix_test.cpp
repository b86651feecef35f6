// The recorder's faults, one table against the real emulator: each ends the session with its text
// within its time (and no earlier than the time-out it waits for), or the session keeps streaming;
// either way every socket is closed and no thread of the session is left at the end.

#include "media/live_session_owner.h"
#include "playback_core/playback_session.h"
#include "support/emulator_process.h"
#include "support/recording_playback_view.h"
#include "support/recording_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dvr::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The names of this process's threads, sorted: a failure then says which thread was left.
std::multiset<std::string> threadsOfThisProcess() {
  std::multiset<std::string> names;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

// A joined thread can still be listed for a moment: the kernel wakes the joiner as the thread
// releases its memory, before the thread has left the process. A left thread stays.
std::multiset<std::string> threadsOnceSettled(const std::multiset<std::string> &expected) {
  const auto deadline = Clock::now() + 2s;
  auto now = threadsOfThisProcess();
  while (now != expected && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    now = threadsOfThisProcess();
  }
  return now;
}

std::string joined(const std::multiset<std::string> &names) {
  std::string text;
  for (const auto &name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

int descriptorsOfThisProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

struct FaultCase {
  const char *name;
  std::vector<std::string> emulatorArgs; // besides 4 small channels
  // The status text the session ends with; nullptr: it keeps streaming for `within` after every
  // channel has answered PLAY.
  const char *endText;
  std::chrono::milliseconds notBefore; // a time-out's own length: the end must not come earlier
  std::chrono::milliseconds within;    // the end: from Connect; streaming: from all playing
  // Why the session ended: a refusal is not worth trying again, a failure or a loss may be; a
  // session that keeps streaming ends when it is stopped.
  SessionEnd end = SessionEnd::Stopped;
};

void PrintTo(const FaultCase &c, std::ostream *out) { *out << c.name; }

const FaultCase kFaults[] = {
    {"refused login on channel 0",
     {"--refuse-login", "0:-3"},
     "Invalid Password",
     0ms,
     3s,
     SessionEnd::Refused},
    {"refused login on a further channel",
     {"--refuse-login", "2:-2"},
     "Invalid ID",
     0ms,
     3s,
     SessionEnd::Refused},
    {"recorder of another make", {"--oem", "9"}, "Unknown Device", 0ms, 3s, SessionEnd::Refused},
    {"connections closed after 2 s",
     {"--close-after", "2"},
     "Disconnected",
     1500ms,
     5s,
     SessionEnd::Lost},
    {"stall in channel 0's handshake",
     {"--stall-after", "0.001", "--fault-channel", "0"},
     "Connection Failed",
     10s,
     14s,
     SessionEnd::Failed},
    {"stall in a further channel's handshake",
     {"--stall-after", "0.001", "--fault-channel", "2"},
     "Connection Failed",
     10s,
     14s,
     SessionEnd::Lost}, // the session was connected: channel 0 had set it up
    {"stall while streaming", {"--stall-after", "3"}, "Disconnected", 12s, 17s, SessionEnd::Lost},
    {"garbage replies from the first",
     {"--garbage-replies", "1"},
     "Connection Failed",
     0ms,
     3s,
     SessionEnd::Failed},
    {"garbage replies in a further channel's handshake",
     {"--garbage-replies", "1", "--fault-channel", "3"},
     "Connection Failed",
     10s,
     14s,
     SessionEnd::Lost},
    {"reply cut short in the handshake",
     {"--truncate-replies", "2"},
     "Connection Failed",
     10s,
     14s,
     SessionEnd::Failed},
    // From the 9th request of a connection on: the keep-alive replies.
    {"garbage replies while streaming", {"--garbage-replies", "9"}, nullptr, 0ms, 11s},
    {"replies cut short while streaming", {"--truncate-replies", "9"}, nullptr, 0ms, 6s},
    {"5% of the video packets lost", {"--drop-rate", "0.05", "--gop", "10"}, nullptr, 0ms, 5s},
    {"oversized frames",
     {"--oversized-frame", "2", "--oversized-bytes", "800000", "--gop", "10"},
     nullptr,
     0ms,
     6s},
    // Every reply half a second late: the handshake takes seconds, each reply within its time.
    {"slow replies", {"--reply-delay", "500"}, nullptr, 0ms, 6s},
    {"no GET_PARAMETER: the 4-byte keep-alive", {"--no-get-parameter"}, nullptr, 0ms, 11s},
};

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, EndsWithItsTextInItsTimeAndLeavesNothingBehind) {
  const FaultCase &c = GetParam();
  std::vector<std::string> args = {"--channels", "4",   "--width", "176",
                                   "--height",   "144", "--fps",   "10"};
  args.insert(args.end(), c.emulatorArgs.begin(), c.emulatorArgs.end());
  EmulatorProcess emulator(args);
  ASSERT_GT(emulator.port(), 0);

  RecordingView view;
  LiveSessionOwner owner(view);
  LiveSession &session = owner.session();
  session.recorder().addStatusObserver(&view);
  const auto threadsBefore = threadsOfThisProcess();
  const int descriptorsBefore = descriptorsOfThisProcess();
  session.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  const auto start = Clock::now();
  session.recorder().startTcpCommThread();

  if (c.endText != nullptr) {
    const SessionState end = session.recorder().waitForState({SessionState::Idle}, c.within + 2s);
    const auto took = Clock::now() - start;
    ASSERT_EQ(end, SessionState::Idle)
        << "still " << sessionStateName(end) << ", showing " << view.lastStatus();
    EXPECT_EQ(view.lastStatus(), c.endText);
    EXPECT_EQ(sessionEndName(session.recorder().status().end), sessionEndName(c.end));
    EXPECT_GE(took, c.notBefore);
    EXPECT_LE(took, c.within);
  } else {
    ASSERT_EQ(session.recorder().waitForState(
                  {SessionState::AllChannelsPlaying, SessionState::Idle}, 20s),
              SessionState::AllChannelsPlaying)
        << view.lastStatus();
    // The session outlives the watch, and pictures keep coming after its first half: every
    // channel decodes more, however long a busy machine takes to show it.
    const auto watchStart = Clock::now();
    std::this_thread::sleep_for(c.within / 2);
    std::array<uint64_t, 4> decoded{};
    for (int ch = 0; ch < 4; ++ch)
      decoded[ch] = owner.pipeline().stats(ch).framesDecoded;
    std::this_thread::sleep_until(watchStart + c.within);
    EXPECT_EQ(session.recorder().state(), SessionState::AllChannelsPlaying) << view.lastStatus();
    for (int ch = 0; ch < 4; ++ch) {
      const auto until = Clock::now() + 20s;
      while (owner.pipeline().stats(ch).framesDecoded <= decoded[ch] && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
      EXPECT_GT(owner.pipeline().stats(ch).framesDecoded, decoded[ch])
          << "channel " << ch << " stopped showing pictures";
    }
    EXPECT_EQ(session.recorder().state(), SessionState::AllChannelsPlaying) << view.lastStatus();
    session.recorder().stopTcpCommThread();
    EXPECT_EQ(view.lastStatus(), "Disconnected");
    EXPECT_EQ(sessionEndName(session.recorder().status().end), sessionEndName(c.end));
  }
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    EXPECT_FALSE(session.recorder().channelConnected(ch)) << "channel " << ch;
  }
  // The connection thread ends right after its teardown; the next Connect (or the window's
  // end) joins it, as here.
  const auto joinBy = Clock::now() + 2s;
  while (session.recorder().isCommThreadRunning() && Clock::now() < joinBy)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(session.recorder().isCommThreadRunning());
  session.recorder().stopTcpCommThread();
  EXPECT_EQ(joined(threadsOnceSettled(threadsBefore)), joined(threadsBefore))
      << "a thread of the session is left";
  EXPECT_EQ(descriptorsOfThisProcess(), descriptorsBefore) << "a descriptor is left open";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kFaults), [](const auto &info) {
  std::string name;
  for (const char ch : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// A playback session keeps its keep-alive replies coming while paused (as it is after connecting),
// so the silence time-out does not end it; a recorder that stalls ends it like a live one.
TEST(PlaybackFaults, PausedPlaybackOutlivesTheSilenceTimeOutAndAStallEndsIt) {
  for (const bool stall : {false, true}) {
    SCOPED_TRACE(stall ? "stalled after 3 s" : "paused");
    std::vector<std::string> args = {"--channels", "2", "--width", "64", "--height", "48"};
    if (stall) {
      args.insert(args.end(), {"--stall-after", "3"});
    }
    EmulatorProcess emulator(args);
    ASSERT_GT(emulator.port(), 0);
    RecordingPlaybackView view;
    PlaybackSession session(view);
    session.recorder().addStatusObserver(&view);
    session.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
    const auto start = Clock::now();
    session.startSearchCommThread();
    ASSERT_EQ(session.recorder().waitForState(
                  {SessionState::AllChannelsPlaying, SessionState::Idle}, 10s),
              SessionState::AllChannelsPlaying);
    if (!stall) {
      std::this_thread::sleep_until(start + kSilenceTimeout + 3s);
      EXPECT_EQ(session.recorder().state(), SessionState::AllChannelsPlaying) << view.lastStatus();
      session.stopSearchCommThread();
      EXPECT_EQ(view.lastStatus(), "Disconnected");
      continue;
    }
    ASSERT_EQ(session.recorder().waitForState({SessionState::Idle}, 17s), SessionState::Idle);
    EXPECT_GE(Clock::now() - start, 12s);
    EXPECT_EQ(view.lastStatus(), "Disconnected");
    for (int ch = 0; ch < kMaxChannels; ++ch)
      EXPECT_FALSE(session.recorder().channelConnected(ch));
    session.stopSearchCommThread();
  }
}

} // namespace
} // namespace dvr::test
