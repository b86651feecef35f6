// The playback core against the real dvr-emulator: the archive's pictures carry their own time, so
// each test checks what the clock says against what the picture shows.
#include "archive_stamp.h"
#include "calendar/playback_calendar_move.h"
#include "media/test_view.h"
#include "playback_core/playback_session_owner.h"
#include "support/emulator_process.h"
#include "support/recording_playback_view.h"
#include "support/session_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

namespace dvr::test {
namespace {

using transport::TransportButton;

constexpr int64_t kDay = 1393977600; // 2014-03-05 00:00:00 UTC

// The archive time burnt into a shown picture, or nothing when it cannot be read.
std::optional<int64_t> stampOf(const QImage &image) {
  if (image.isNull())
    return std::nullopt;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> luma(static_cast<size_t>(rgb.width()) * rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar *line = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      luma[static_cast<size_t>(y) * rgb.width() + x] = static_cast<uint8_t>(
          0.299 * line[3 * x] + 0.587 * line[3 * x + 1] + 0.114 * line[3 * x + 2]);
    }
  }
  return emu::readArchiveStamp(luma.data(), rgb.width(), rgb.height(), rgb.width());
}

// The window of these tests: tiles that keep what they were given, and the playback calls.
class PlaybackTestView : public RecordingPlaybackView {
public:
  PlaybackTestView() {
    for (int ch = 0; ch < 16; ++ch)
      setTile(ch, &tiles[static_cast<size_t>(ch)]);
  }
  std::array<TestTile, 16> tiles;
};

class PlaybackWithEmulator : public ::testing::Test {
protected:
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--channels", "4",  "--fps",           "30",
                                     "--gop",      "30", "--recorded-days", "2014-03:all"};
    args.insert(args.end(), extra.begin(), extra.end());
    emulator = std::make_unique<EmulatorProcess>(args);
    ASSERT_GT(emulator->port(), 0);
    session().recorder().addStatusObserver(&view);
    session().recorder().setInputs("127.0.0.1", emulator->port(), "admin", "1111");
    session().startSearchCommThread();
    ASSERT_EQ(session().recorder().waitForState(
                  {SessionState::AllChannelsPlaying, SessionState::Idle}, 10s),
              SessionState::AllChannelsPlaying)
        << view.lastStatus();
  }
  PlaybackSession &session() { return owner.session(); }
  // Presses the buttons a user would press to go from Play (X1) to `code`.
  void pressTo(int32_t code) {
    const auto presses = transport::pressesToReach(code, transport::kPlayX1);
    ASSERT_TRUE(presses);
    for (TransportButton b : *presses)
      session().press(b);
  }
  TestTile &tile(int ch) { return view.tiles[static_cast<size_t>(ch)]; }
  // Waits for `n` more pictures on the channel than it has now; its count then.
  bool waitForPictures(int ch, int n, std::chrono::milliseconds timeout = 20s) {
    const int from = tile(ch).images();
    return tile(ch).waitFor([&](int images, int) { return images >= from + n; }, timeout);
  }
  // Waits until the playback clock has a time.
  int32_t clockTime(std::chrono::milliseconds timeout = 20s) {
    waitUntil([&] { return session().playbackClockTime() != 0; }, timeout);
    return session().playbackClockTime();
  }
  // The latest archive second a picture can show at x1, `since` a go-to to `moment`: playback
  // runs on while a busy machine takes its time to look, so the bound grows with the wait.
  static int64_t latestAtX1(int64_t moment, std::chrono::steady_clock::time_point since) {
    const auto waited = std::chrono::steady_clock::now() - since;
    return moment + 3 + std::chrono::duration_cast<std::chrono::seconds>(waited).count();
  }
  // Waits until every frame received so far has been decoded (or dropped at the key-frame gate)
  // and stays so for a moment: nothing is left on its way to the tiles.
  bool waitUntilDrained() {
    auto drained = [&] {
      for (int ch = 0; ch < 4; ++ch) {
        const ChannelStatsSnapshot f = owner.pipeline().stats(ch);
        if (f.framesDecoded + f.droppedGate < f.framesReceived)
          return false;
      }
      return true;
    };
    return waitUntil(
        [&] {
          if (!drained())
            return false;
          std::this_thread::sleep_for(300ms);
          return drained();
        },
        20s);
  }

  PlaybackTestView view;
  // The picture path's wall clock (for the no-video rule): the real one until a test sets it.
  std::atomic<int64_t> fakeNow{0};
  PlaybackSessionOwner owner{view, WallClock([this] {
                               const int64_t fake = fakeNow.load();
                               return fake != 0 ? fake : static_cast<int64_t>(std::time(nullptr));
                             })};
  std::unique_ptr<EmulatorProcess> emulator;
};

TEST_F(PlaybackWithEmulator, GoToShowsTheArchiveTimeInTheClockAndInThePicture) {
  start();
  const int64_t moment = kDay + 13 * 3600 + 45 * 60 + 30;
  const auto wentAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(session().goTo(kDay, 13, 45, 30));
  for (int ch = 0; ch < 4; ++ch)
    ASSERT_TRUE(waitForPictures(ch, 3)) << ch;
  const int32_t clock = clockTime();
  EXPECT_GE(clock, moment);
  EXPECT_LE(clock, latestAtX1(moment, wentAt));
  for (int ch = 0; ch < 4; ++ch) {
    const auto stamp = stampOf(tile(ch).lastImage());
    ASSERT_TRUE(stamp) << "channel " << ch + 1 << " shows no readable time";
    EXPECT_GE(*stamp, moment) << ch;
    EXPECT_LE(*stamp, latestAtX1(moment, wentAt)) << ch;
  }

  // A second go-to during normal playback (command 0) jumps there as well.
  const int64_t later = kDay + 20 * 3600;
  const auto jumpedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(session().goTo(kDay, 20, 0, 0));
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto stamp = stampOf(tile(0).lastImage());
        return stamp && *stamp >= later && *stamp <= latestAtX1(later, jumpedAt);
      },
      20s));
  EXPECT_GE(clockTime(), later);
  EXPECT_EQ(emulator->waitFor(0,
                              [](const std::vector<std::string> &lines) {
                                for (const auto &l : lines)
                                  if (lineEvent(l).rfind("playback cmd 0 from", 0) == 0)
                                    return true;
                                return false;
                              }),
            true);
}

// Archive pictures in several slices, with delimiters, SEI, aggregated parameter sets and full
// RTP headers play back whole: the time stamp at the bottom of every picture reads right.
TEST_F(PlaybackWithEmulator, PicturesOfEveryStreamFormPlayBackWhole) {
  start({"--slices", "4", "--stap-a", "--aud", "--rtp-extension", "--mtu", "300"});
  const int64_t moment = kDay + 9 * 3600 + 15 * 60;
  const auto wentAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(session().goTo(kDay, 9, 15, 0));
  for (int ch = 0; ch < 4; ++ch) {
    ASSERT_TRUE(waitForPictures(ch, 5)) << ch;
    const auto stamp = stampOf(tile(ch).lastImage());
    ASSERT_TRUE(stamp) << "channel " << ch + 1 << " shows no readable time";
    EXPECT_GE(*stamp, moment) << ch;
    EXPECT_LE(*stamp, latestAtX1(moment, wentAt)) << ch;
    const ChannelStatsSnapshot stats = owner.pipeline().stats(ch);
    EXPECT_EQ(stats.decodeErrors, 0u) << ch;
    EXPECT_EQ(stats.droppedMalformed, 0u) << ch;
  }
}

TEST_F(PlaybackWithEmulator, FastForwardX4MovesTheClockFourTimesAsFastAsX1) {
  start();
  // Seconds of archive per second, between two changes of the clock more than six seconds
  // apart. The recorder reports once a second per channel, so measuring from change to change
  // keeps the one-second steps of the clock out of the figure; the change that follows a command
  // (which may still carry the time before it) is let pass first. On a loaded machine a report
  // comes late now and then, and one report more or less in the span moves the figure by a
  // step: six seconds keep that step small.
  auto rate = [&] {
    auto change = [&] {
      const int32_t from = session().playbackClockTime();
      EXPECT_TRUE(waitUntil(
          [&] {
            const int32_t t = session().playbackClockTime();
            return t != 0 && t != from;
          },
          20s));
      return std::pair{std::chrono::steady_clock::now(), session().playbackClockTime()};
    };
    change();
    const auto [wall0, clock0] = change();
    std::this_thread::sleep_for(6s);
    const auto [wall1, clock1] = change();
    return (clock1 - clock0) / std::chrono::duration<double>(wall1 - wall0).count();
  };
  ASSERT_TRUE(session().goTo(kDay, 8, 0, 0));
  ASSERT_TRUE(waitForPictures(0, 3));
  const double x1 = rate();
  pressTo(transport::kFfX4);
  EXPECT_EQ(view.label(), "FF X4");
  const double x4 = rate();
  // Wide enough for a machine under load, narrow enough to tell x4 from x2 or x8: the ratio must
  // lie nearer to 4 than to 2 or 8 on the scale of speeds, whose steps double.
  EXPECT_NEAR(x1, 1.0, 0.4);
  EXPECT_NEAR(std::log2(x4 / x1), 2.0, 0.5) << "x1 " << x1 << " s/s, x4 " << x4 << " s/s";
  // The pictures move on with the clock (how closely they follow is the benchmark's figure).
  const int32_t clockNow = session().playbackClockTime();
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto stamp = stampOf(tile(0).lastImage());
        return stamp && *stamp > kDay + 8 * 3600 + 10 && *stamp <= clockNow + 4;
      },
      10s));
}

TEST_F(PlaybackWithEmulator, PauseFreezesThePictureAndTheClockAndAFrameStepShowsOneFrame) {
  start();
  ASSERT_TRUE(session().goTo(kDay, 9, 0, 0));
  ASSERT_TRUE(waitForPictures(0, 10));
  ASSERT_EQ(session().press(TransportButton::Play), transport::kPaused);
  ASSERT_TRUE(waitUntilDrained()); // frames already on their way are decoded, not shown
  const int frozen = tile(0).images();
  const QImage picture = tile(0).lastImage();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(tile(0).images(), frozen) << "no picture while paused";
  const auto pausedAt = stampOf(picture);
  ASSERT_TRUE(pausedAt);
  EXPECT_LE(std::abs(session().playbackClockTime() - *pausedAt), 1)
      << "paused: the clock shows the picture on screen";
  EXPECT_TRUE(tile(0).lastImage() == picture);

  // Each step shows exactly one new frame on every channel in the mask.
  for (TransportButton step :
       {TransportButton::FrameForward, TransportButton::FrameForward, TransportButton::FrameBack}) {
    const int before = tile(0).images();
    const QImage previous = tile(0).lastImage();
    session().press(step);
    ASSERT_TRUE(waitForPictures(0, 1)) << static_cast<int>(step);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(tile(0).images(), before + 1) << "exactly one frame per step";
    EXPECT_FALSE(tile(0).lastImage() == previous) << "a new frame";
    EXPECT_EQ(view.label(), "Paused");
  }
}

// At every speed the clock is the time of the picture on screen, from the shown frame's RTP time
// and the sender reports (which at X16 lie sixteen seconds of archive apart), and after a pause it
// stands still on that picture.
TEST_F(PlaybackWithEmulator, TheClockIsTheTimeOfThePictureOnScreenAtEverySpeed) {
  start();
  ASSERT_TRUE(session().goTo(kDay, 13, 45, 30));
  ASSERT_TRUE(waitForPictures(0, 3));
  for (const int32_t code : {transport::kFfX16, transport::kFfX4, transport::kRewX8}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(session().currPlaySpeed(), transport::kPlayX1);
    pressTo(code);
    ASSERT_EQ(session().currPlaySpeed(), code);
    // Long enough for several sender reports, so that the clock has to place pictures between
    // reports many archive seconds apart.
    ASSERT_TRUE(waitForPictures(0, 75));
    // While it plays. The one render thread visits the channels in turn, so on a slow machine (a
    // sanitizer) their pictures may lie several archive seconds apart at X16; the clock takes the
    // furthest, and must lie within the pictures on screen.
    const auto stamps = [&] {
      std::vector<int32_t> out;
      for (int ch = 0; ch < 4; ++ch) {
        if (const auto t = stampOf(tile(ch).lastImage()))
          out.push_back(*t);
      }
      return out;
    };
    // The clock is read between two looks at the tiles: it lies within what they showed, give or
    // take the few frames a sanitized render thread may be behind its note of the time (at X16 a
    // frame is half an archive second; a clock from sender-report seconds alone was 9 to 21 s
    // behind).
    constexpr int32_t kSlack = 5;
    int samples = 0;
    for (int i = 0; i < 40 && samples < 5; ++i) {
      std::vector<int32_t> shown = stamps();
      const int32_t clock = session().playbackClockTime();
      const std::vector<int32_t> after = stamps();
      shown.insert(shown.end(), after.begin(), after.end());
      if (shown.empty())
        continue;
      ++samples;
      const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
      EXPECT_GE(clock, *low - kSlack) << "clock " << clock << ", pictures from " << *low;
      EXPECT_LE(clock, *high + kSlack) << "clock " << clock << ", pictures to " << *high;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(samples, 1) << "no readable picture";
    ASSERT_EQ(session().press(TransportButton::Play), transport::kPaused);
    ASSERT_TRUE(waitUntilDrained());
    // Paused, the clock stands on the pictures on screen. Channels may still lie some archive
    // seconds apart (the slow render thread above), so it lies within them; one frame at X16 and
    // 30 frames a second is half a second of archive, and the stamps and the clock show whole
    // seconds.
    const std::vector<int32_t> shown = stamps();
    ASSERT_FALSE(shown.empty()) << "no tile shows a readable time";
    const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
    const int32_t clock = session().playbackClockTime();
    EXPECT_GE(clock, *low - 1) << "clock " << clock << ", pictures from " << *low;
    EXPECT_LE(clock, *high + 1) << "clock " << clock << ", pictures to " << *high;
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(session().playbackClockTime(), clock) << "paused: the clock stands still";
    session().press(TransportButton::Play); // back to Play (X1) for the next speed
    ASSERT_TRUE(waitForPictures(0, 3));
  }
}

TEST_F(PlaybackWithEmulator, ReverseMovesTheClockAndThePictureBackwards) {
  start();
  const int64_t moment = kDay + 12 * 3600;
  ASSERT_TRUE(session().goTo(kDay, 12, 0, 0));
  ASSERT_TRUE(waitForPictures(0, 3));
  session().press(TransportButton::Rewind); // REW X1
  session().press(TransportButton::Rewind); // REW X2
  EXPECT_EQ(view.label(), "REW X2");
  const int32_t first = clockTime();
  int32_t last = first;
  EXPECT_TRUE(waitUntil(
      [&] {
        last = session().playbackClockTime();
        return last != 0 && last < first - 2;
      },
      20s))
      << "the clock runs backwards: " << first << " to " << last;
  EXPECT_LT(last, moment);
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto stamp = stampOf(tile(0).lastImage());
        return stamp && *stamp < moment - 1;
      },
      10s))
      << "the pictures run backwards too";
}

TEST_F(PlaybackWithEmulator, PlayingAcrossMidnightMovesTheDay) {
  start();
  ASSERT_TRUE(session().goTo(kDay, 23, 59, 56));
  pressTo(transport::kFfX4);
  ASSERT_TRUE(waitUntil([&] { return session().playbackClockTime() >= kDay + 86400; }, 20s))
      << session().playbackClockTime();
  const int32_t t = session().playbackClockTime();
  // The calendar, showing March 2014 with the 5th picked, moves its selection to the 6th.
  EXPECT_EQ(calendar::calendarMoveForPlayedTime(t, 2014, 3, 5),
            (calendar::CalendarMove{calendar::CalendarMove::Kind::Day, 2014, 3, 6}));
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto stamp = stampOf(tile(0).lastImage());
        return stamp && *stamp >= kDay + 86400;
      },
      20s))
      << "the picture shows the next day too";
}

// A channel that sends nothing for more than 30 s while the transport moves gets the logo back;
// while paused every tile keeps its picture however long the pause lasts.
TEST_F(PlaybackWithEmulator, NoVideoRuleOnlyWhileTheTransportMoves) {
  start();
  ASSERT_TRUE(session().goTo(kDay, 11, 0, 0));
  for (int ch = 0; ch < 4; ++ch)
    ASSERT_TRUE(waitForPictures(ch, 3)) << ch;
  ASSERT_EQ(session().press(TransportButton::Play), transport::kPaused);
  // Every frame sent before the pause decoded (not shown), so none lands in the fake minutes.
  ASSERT_TRUE(waitUntilDrained());
  const int logosBefore = tile(1).logos();
  fakeNow.store(std::time(nullptr) + 600); // ten minutes of pause
  std::this_thread::sleep_for(500ms);
  for (int ch = 0; ch < 4; ++ch)
    EXPECT_EQ(tile(ch).logos(), ch == 1 ? logosBefore : 0) << ch;

  // Playing again with only channel 0 on screen: channel 1 falls silent.
  fakeNow.store(0);
  session().changeLayout(1, 0);
  ASSERT_EQ(session().press(TransportButton::Play), transport::kPlayX1);
  ASSERT_TRUE(waitForPictures(0, 3));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(tile(1).logos(), logosBefore) << "not yet: 30 s have not passed";
  // 29 s on, right after a picture of channel 0: channel 1 has been silent for more than 30 s,
  // channel 0 for at most one.
  ASSERT_TRUE(waitForPictures(0, 1));
  fakeNow.store(std::time(nullptr) + 29);
  EXPECT_TRUE(tile(1).waitFor([&](int, int logos) { return logos > logosBefore; }, 20s))
      << "the silent channel shows the logo";
  EXPECT_EQ(tile(0).logos(), 0) << "channel 0 still plays";
}

TEST_F(PlaybackWithEmulator, DisconnectShowsDisconnectedAndStoppedWithEverythingClosed) {
  start();
  ASSERT_TRUE(session().goTo(kDay, 10, 0, 0));
  ASSERT_TRUE(waitForPictures(0, 3));
  EXPECT_TRUE(owner.pipeline().holdsStreamBuffers());
  const size_t logFrom = emulator->lineCount();
  session().stopSearchCommThread();
  EXPECT_EQ(view.lastStatus(), "Disconnected");
  EXPECT_EQ(view.label(), "Stopped");
  EXPECT_EQ(session().currPlaySpeed(), transport::kStopped);
  EXPECT_EQ(session().recorder().state(), SessionState::Idle);
  for (int ch = 0; ch < kMaxChannels; ++ch)
    EXPECT_FALSE(session().recorder().channelConnected(ch));
  EXPECT_FALSE(owner.pipeline().holdsStreamBuffers()) << "stream buffers are freed";
  for (int ch = 0; ch < 16; ++ch)
    EXPECT_GE(tile(ch).logos(), 1) << "tile " << ch + 1;
  EXPECT_TRUE(emulator->waitFor(logFrom, [](const std::vector<std::string> &lines) {
    int ended = 0;
    for (const auto &l : lines)
      ended += lineEvent(l).rfind("session ends", 0) == 0;
    return ended == 4;
  })) << "the recorder saw all four connections close";
}

} // namespace
} // namespace dvr::test
