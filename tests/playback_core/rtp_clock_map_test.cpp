// Placing an exported channel's frames on the recorder's clock from RTP timestamps and sender
// reports.
#include "playback_core/rtp_clock_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dvr {
namespace {

// The expected offsets in the tables below rest on 90000 ticks a second: half a second comes out
// as 45000 and a whole one as 90000.
constexpr int64_t kTicks = RtpClockMap::kTicksPerSecond;
// Seconds from the NTP epoch of 1900 to the Unix epoch of 1970. Added to kFrom it gives
// 3603015930, which still fits 32 bits, so the casts below lose nothing.
constexpr uint32_t kNtpUnixOffset = 2208988800u;
// 2014-03-05 13:45:30 UTC.
constexpr int64_t kFrom = 1394027130;

struct Event {
  bool report; // a sender report, else a frame
  uint32_t rtp;
  int64_t unixSeconds = 0; // of a report
  uint32_t fraction = 0;   // of a report
  int64_t expected = 0;    // a frame's time in ticks after kFrom
};

Event frame(uint32_t rtp, int64_t expected) { return {false, rtp, 0, 0, expected}; }
Event report(uint32_t rtp, int64_t unixSeconds, uint32_t fraction = 0) {
  return {true, rtp, unixSeconds, fraction, 0};
}

TEST(RtpClockMap, FramesLieWhereTheirReportsPutThem) {
  // In the wrap case 4294965296 is 2000 short of 2^32, so RTP 1000 lies 3000 ticks after it. In
  // the last case both reports fall an hour outside the window, so the frames keep counting from
  // the first one: 18000 - 12000 gives 6000.
  const struct {
    const char *name;
    std::vector<Event> events;
  } cases[] = {
      {"no report: the first frame at the origin, then by RTP",
       {frame(5000, 0), frame(8000, 3000), frame(11000, 6000)}},
      {"a report places the frames, half a second in",
       {report(100000, kFrom, 0x80000000u), frame(100000, 45000), frame(103000, 48000)}},
      {"across the 32-bit wrap",
       {report(4294965296u, kFrom), frame(4294965296u, 0), frame(1000, 3000), frame(4000, 6000)}},
      {"a recorder that skipped pictures: the next report moves the frames on",
       {report(0, kFrom), frame(0, 0), frame(3000, 3000), report(6000, kFrom + 1),
        frame(6000, 90000)}},
      {"frames before the first report follow their RTP steps",
       {frame(7000, 0), frame(10000, 3000), report(13000, kFrom + 2), frame(13000, 180000)}},
      {"a report of where the recorder was before the go-to is not taken",
       {report(9000, kFrom - 3600), frame(12000, 0), frame(15000, 3000),
        report(9000, kFrom + 3600), frame(18000, 6000)}},
  };
  for (const auto &c : cases) {
    // The arguments are the origin and the two ends of the window for reports, in absolute ticks.
    // Each case needs its own map, because earlier events decide where later frames land.
    RtpClockMap map(kFrom * kTicks, (kFrom - 60) * kTicks, (kFrom + 80) * kTicks);
    int index = 0;
    for (const Event &e : c.events) {
      if (e.report) {
        map.senderReport(static_cast<uint32_t>(e.unixSeconds + kNtpUnixOffset), e.fraction,
                         e.rtp);
      } else {
        EXPECT_EQ(map.frameTime(e.rtp) - kFrom * kTicks, e.expected)
            << c.name << ", event " << index;
      }
      ++index;
    }
  }
}

TEST(RtpClockMap, OnlyReportsInsideTheWindowAreTaken) {
  RtpClockMap map(kFrom * kTicks, (kFrom - 60) * kTicks, (kFrom + 80) * kTicks);
  const uint32_t ntp = static_cast<uint32_t>(kFrom + kNtpUnixOffset);
  EXPECT_FALSE(map.senderReport(ntp - 61, 0, 0));
  EXPECT_TRUE(map.senderReport(ntp - 60, 0, 0));
  EXPECT_TRUE(map.senderReport(ntp + 80, 0, 0));
  // Both ends of the window are inclusive, but the fraction counts too: 0x10000000 is a sixteenth
  // of a second, or 5625 ticks beyond the end.
  EXPECT_FALSE(map.senderReport(ntp + 80, 0x10000000u, 0)) << "a fraction past the window";
}

} // namespace
} // namespace dvr
