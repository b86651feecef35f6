// Placing playback pictures on the recorder's clock at every speed and in both directions, and
// knowing which picture each channel shows.
#include "playback_core/playback_rtp_clock.h"
#include "playback_core/shown_picture_clock.h"
#include "playback_core/transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace dvr {
namespace {

constexpr int64_t kTicks = PlaybackRtpClock::kTicksPerSecond;
constexpr int64_t kFrame = kTicks / 30; // one frame period at 30 frames a second
// 2024-03-05 13:45:30 UTC, where the recorder time of every case begins.
constexpr int64_t kStart = 1709646330 * kTicks;

struct Event {
  enum Kind { State, Report, Frame } kind;
  int rate = 0;                    // of a state
  uint32_t rtp = 0;                // of a report or a frame
  int64_t at = 0;                  // a report's time, ticks after kStart
  std::optional<int64_t> expected; // a frame's time, ticks after kStart
};

Event state(int rate) { return {Event::State, rate, 0, 0, std::nullopt}; }
Event report(uint32_t rtp, int64_t at) { return {Event::Report, 0, rtp, at, std::nullopt}; }
Event frame(uint32_t rtp, std::optional<int64_t> expected) {
  return {Event::Frame, 0, rtp, 0, expected};
}

TEST(PlaybackRtpClock, PlacesFramesAtEverySpeedAndDirection) {
  const struct {
    const char *name;
    std::vector<Event> events;
  } cases[] = {
      {"no report: no time", {state(1), frame(3000, std::nullopt)}},
      {"X1: frames follow their RTP steps",
       {state(1), report(0, 0), frame(kFrame, kFrame), frame(2 * kFrame, 2 * kFrame)}},
      {"X16 before a second report: the speed asked for",
       {state(16), report(0, 0), frame(kFrame, 16 * kFrame)}},
      {"X16 between reports a second apart: each frame is 16 frame periods on",
       {state(16), report(0, 0), report(kTicks, 16 * kTicks),
        frame(kTicks + 10 * kFrame, 16 * kTicks + 160 * kFrame)}},
      {"a recorder whose RTP clock runs with its time: the reports correct the speed",
       {state(16), report(0, 0), report(16 * kTicks, 16 * kTicks),
        frame(16 * kTicks + kFrame, 16 * kTicks + kFrame)}},
      {"REW X2: frames go back in time",
       {state(-2), report(0, 0), frame(kFrame, -2 * kFrame), report(kTicks, -2 * kTicks),
        frame(kTicks + kFrame, -2 * kTicks - 2 * kFrame)}},
      {"frames sent before a change keep the stretch they were sent in",
       {state(1), report(0, 0), state(16), frame(kFrame, kFrame), report(3 * kFrame, 3 * kFrame),
        frame(2 * kFrame, 2 * kFrame), frame(4 * kFrame, 3 * kFrame + 16 * kFrame)}},
      {"pause, then a frame step: the step's report places its frame",
       {state(4), report(0, 0), frame(kFrame, 4 * kFrame), state(0), report(2 * kFrame, 4 * kFrame),
        report(2 * kFrame, 4 * kFrame), state(1), report(2 * kFrame, 5 * kFrame),
        frame(2 * kFrame, 5 * kFrame)}},
      {"a report against the direction asked for is no measure",
       {state(16), report(0, 0), report(kTicks, -kTicks),
        frame(kTicks + kFrame, -kTicks + 16 * kFrame)}},
      {"across the 32-bit wrap",
       {state(8), report(static_cast<uint32_t>(4294967296 - kFrame), 0),
        frame(kFrame, 16 * kFrame)}},
  };
  for (const auto &c : cases) {
    PlaybackRtpClock clock;
    int index = 0;
    for (const Event &e : c.events) {
      switch (e.kind) {
      case Event::State:
        clock.transportChanged(e.rate);
        break;
      case Event::Report:
        clock.senderReport(kStart + e.at, e.rtp);
        break;
      case Event::Frame: {
        const std::optional<int64_t> t = clock.frameTime(e.rtp);
        ASSERT_EQ(t.has_value(), e.expected.has_value()) << c.name << ", event " << index;
        if (t) {
          EXPECT_EQ(*t - kStart, *e.expected) << c.name << ", event " << index;
        }
        break;
      }
      }
      ++index;
    }
  }
}

SenderReport senderReport(int64_t unixSeconds, uint32_t rtp) {
  SenderReport r;
  r.packetType = 200;
  r.ntpSeconds = static_cast<uint32_t>(unixSeconds + kNtpToUnix);
  r.rtpTimestamp = rtp;
  r.hasRtpTimestamp = true;
  return r;
}

// A go-to's first frame comes before the report of the new position: it is placed when shown.
TEST(ShownPictureClock, PlacesEachPictureWhenShownWithTheReportsKnownThen) {
  ShownPictureClock clock;
  EXPECT_EQ(clock.shown(2).serial, 0u);
  clock.transportChanged(transport::kFfX16);
  clock.frameQueued(2, 1000, 9000);
  clock.pictureShown(2, 1000);
  EXPECT_EQ(clock.shown(2).serial, 0u) << "no report yet: the picture has no time";
  clock.senderReport(2, senderReport(1709646330, 9000));
  clock.frameQueued(2, 2000, 9000 + kFrame);
  clock.pictureShown(2, 1000);
  const ShownPicture first = clock.shown(2);
  EXPECT_NE(first.serial, 0u);
  EXPECT_EQ(first.recorderMs, 1709646330000);
  clock.pictureShown(2, 2000);
  const ShownPicture second = clock.shown(2);
  EXPECT_GT(second.serial, first.serial);
  EXPECT_EQ(second.recorderMs, 1709646330000 + 16 * 1000 / 30) << "16 frame periods later";
  clock.pictureShown(2, 3000);
  EXPECT_EQ(clock.shown(2).serial, second.serial) << "a picture of no queued frame tells nothing";
  EXPECT_EQ(clock.shown(1).serial, 0u) << "other channels are apart";

  // A render thread far behind: the picture shown is of a frame hundreds of frames back in the
  // queue (small fast-forward frames fill a channel's queue by the hundred). It is still placed.
  constexpr int kBacklog = 600;
  for (int i = 0; i < kBacklog; ++i)
    clock.frameQueued(2, 10000 + i, 9000 + static_cast<uint32_t>((i + 2) * kFrame));
  clock.pictureShown(2, 10000);
  const ShownPicture behind = clock.shown(2);
  EXPECT_GT(behind.serial, second.serial) << "the oldest queued frame is still known";
  EXPECT_EQ(behind.recorderMs, 1709646330000 + 2 * 16 * 1000 / 30);
  clock.reset();
  EXPECT_EQ(clock.shown(2).serial, 0u);
}

} // namespace
} // namespace dvr
