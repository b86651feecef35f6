// Motion starts and ends read off a row of event-report masks.
#include "protocol/dvr_log.h"
#include "protocol/motion_events.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace dvr {
namespace {

using enum MotionChange;

// One row as the test writes it: time, channel (0-based), change.
struct Row {
  int64_t timeMs;
  int channel;
  MotionChange change;
};

// One table entry: the masks fed in and the rows they must give. Bit 0 of a mask is channel 0, and
// only a bit that differs from the report before makes a row.
struct MaskCase {
  const char *name;
  // Bits at or above this count are ignored: with 4 channels only the part under 0x000F matters.
  int channels;
  std::vector<uint16_t> masks; // report i comes at time 1000 * (i + 1)
  std::vector<Row> expected;   // in the order they happened
  // Channels still in motion after the last report, without the ignored bits: 0xFFF8 on 4 channels
  // leaves 0x0008.
  uint16_t activeAfter;
};

class MotionMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MotionMasks, GiveStartsAndEndsPerChannel) {
  const MaskCase &c = GetParam();
  MotionEvents events;
  int64_t t = 0;
  for (uint16_t mask : c.masks)
    events.applyMask(mask, c.channels, t += 1000);
  // Sequence numbers start at 1, so asking for rows after 0 gives everything that is kept.
  const std::vector<MotionEvent> rows = events.rowsAfter(0);
  ASSERT_EQ(rows.size(), c.expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].timeMs, c.expected[i].timeMs) << i;
    EXPECT_EQ(rows[i].channel, c.expected[i].channel) << i;
    EXPECT_EQ(rows[i].change, c.expected[i].change) << i;
    EXPECT_EQ(rows[i].sequence, i + 1) << i;
  }
  EXPECT_EQ(events.lastSequence(), c.expected.size());
  EXPECT_EQ(events.activeMask(), c.activeAfter);
}

// Rows of one report come in channel order, with starts and ends mixed. In the last entry the
// masks are cut to 1, 0 and 8, so channel 0 starts and ends before channel 3 starts. GoogleTest
// needs the names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MotionMasks,
    ::testing::Values(MaskCase{"NothingMoves", 4, {0, 0, 0}, {}, 0},
                      MaskCase{"OneChannelOnAndOff",
                               4,
                               {0x0001, 0x0001, 0x0000, 0x0001},
                               {{1000, 0, Start}, {3000, 0, End}, {4000, 0, Start}},
                               0x0001},
                      MaskCase{"SeveralBitsInOneReportInChannelOrder",
                               16,
                               {0x8005, 0x0004},
                               {{1000, 0, Start},
                                {1000, 2, Start},
                                {1000, 15, Start},
                                {2000, 0, End},
                                {2000, 15, End}},
                               0x0004},
                      MaskCase{"StartAndEndInOneReport",
                               4,
                               {0x0001, 0x0002},
                               {{1000, 0, Start}, {2000, 0, End}, {2000, 1, Start}},
                               0x0002},
                      MaskCase{"BitsPastTheChannelCountIgnored",
                               4,
                               {0x00F1, 0x00F0, 0xFFF8},
                               {{1000, 0, Start}, {2000, 0, End}, {3000, 3, Start}},
                               0x0008}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MotionEvents, AllSixteenChannelsStartTogether) {
  MotionEvents events;
  // The return value is the number of rows added: 16 for the first report, none when the same mask
  // comes again.
  EXPECT_EQ(events.applyMask(0xFFFF, 16, 5), 16);
  EXPECT_EQ(events.applyMask(0xFFFF, 16, 6), 0);
  const auto rows = events.rowsAfter(0);
  ASSERT_EQ(rows.size(), 16u);
  for (int ch = 0; ch < 16; ++ch)
    EXPECT_EQ(rows[static_cast<size_t>(ch)].channel, ch);
}

TEST(MotionEvents, IgnoredBitsAreLoggedOnceASession) {
  std::vector<std::string> lines;
  // Other log lines are filtered out, so the counts below depend on this one message alone.
  const LogSink previous = setLogSink([&](const std::string &line) {
    if (line.find("motion bits") != std::string::npos)
      lines.push_back(line);
  });
  MotionEvents events;
  events.applyMask(0x0010, 4, 1);
  events.applyMask(0x0020, 4, 2);
  events.applyMask(0x0000, 4, 3);
  EXPECT_EQ(lines.size(), 1u);
  // After the reset the message may appear again. The 0x0020 before it was silent because 0x0010
  // had already been logged, while 0x0100 is bit 8, the first one past 8 channels.
  events.reset();
  events.applyMask(0x0100, 8, 4);
  // Put back before the ASSERT, which leaves the function on failure while the sink still refers
  // to the local list.
  setLogSink(previous);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("0x0010"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("0x0100"), std::string::npos) << lines[1];
  EXPECT_EQ(events.size(), 0u);
}

TEST(MotionEvents, KeepsTheNewestTenThousandNewestFirst) {
  MotionEvents events;
  // The mask flips with each report, so every report makes exactly one row, and the first seven
  // rows are pushed out.
  const size_t reports = MotionEvents::kMaxRows + 7;
  for (size_t i = 0; i < reports; ++i)
    events.applyMask(i % 2 == 0 ? 0x0001 : 0x0000, 1, static_cast<int64_t>(i));
  EXPECT_EQ(events.size(), MotionEvents::kMaxRows);
  EXPECT_EQ(events.lastSequence(), reports);
  // newest gives the latest row first, while rowsAfter gives the oldest first. Report i makes row
  // i + 1, so the latest row has the time reports - 1.
  const auto newest = events.newest(3);
  ASSERT_EQ(newest.size(), 3u);
  EXPECT_EQ(newest[0].sequence, reports);
  EXPECT_EQ(newest[0].timeMs, static_cast<int64_t>(reports - 1));
  EXPECT_EQ(newest[2].sequence, reports - 2);
  // The oldest kept is the 8th row; a reader that had seen none is given what is left.
  const auto all = events.rowsAfter(0);
  ASSERT_EQ(all.size(), MotionEvents::kMaxRows);
  EXPECT_EQ(all.front().sequence, 8u);
  EXPECT_EQ(all.back().sequence, reports);
  EXPECT_EQ(events.rowsAfter(reports - 2).size(), 2u);
  EXPECT_TRUE(events.rowsAfter(reports).empty());
}

TEST(MotionEvents, ANewSessionStartsFromNoMotionAndKeepsCounting) {
  MotionEvents events;
  events.applyMask(0x0003, 2, 1);
  // The reset drops the rows and the motion state but not the count. Channels 0 and 1 took numbers
  // 1 and 2, so the next row is 3, and a reader that remembers 2 misses nothing.
  events.reset();
  EXPECT_EQ(events.size(), 0u);
  EXPECT_EQ(events.activeMask(), 0);
  EXPECT_FALSE(events.inMotion(0));
  // Motion still going on when the new session's first report comes is a new start.
  events.applyMask(0x0001, 2, 2);
  const auto rows = events.rowsAfter(2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].sequence, 3u);
  EXPECT_EQ(rows[0].change, Start);
  EXPECT_TRUE(events.inMotion(0));
  EXPECT_FALSE(events.inMotion(1));
  // Channel 16 has no bit in a 16-bit mask and must still be answered with false.
  EXPECT_FALSE(events.inMotion(16));
  EXPECT_STREQ(motionChangeName(Start), "motion-start");
  EXPECT_STREQ(motionChangeName(End), "motion-end");
}

TEST(MotionEvents, AWaitingReaderIsWokenByANewRow) {
  MotionEvents events;
  EXPECT_FALSE(events.waitForRowsAfter(0, std::chrono::milliseconds(1)));
  std::thread writer([&] { events.applyMask(0x0001, 1, 42); });
  // The writer may add its row before this wait begins. The wait must then return true at once, as
  // it asks for rows after 0 and not for a fresh wake-up.
  EXPECT_TRUE(events.waitForRowsAfter(0, std::chrono::seconds(30)));
  writer.join();
  EXPECT_EQ(events.newest(1).at(0).timeMs, 42);
}

TEST(MotionEvents, AReaderOnAnotherThreadSeesEveryRowInOrder) {
  MotionEvents events;
  // Masks 0, 1, 2, 3 over and over on two channels: six rows every four reports, less the two
  // ends of the 3 -> 0 step that the first report (0, as before it) does not make.
  constexpr int kReports = 4000;
  // The steps 0 to 1, 1 to 2, 2 to 3 and 3 to 0 change one, two, one and two bits, which makes
  // six. In numbers: 4000 / 4 * 6 - 2 = 5998.
  constexpr uint64_t kRows = kReports / 4 * 6 - 2;
  std::thread writer([&] {
    for (int i = 0; i < kReports; ++i)
      events.applyMask(static_cast<uint16_t>(i & 0x3), 2, i);
  });
  uint64_t last = 0;
  uint64_t read = 0;
  // One wake-up can stand for several rows, so each pass reads everything after the last one seen.
  // If the wait times out the loop ends early, and the final count falls short.
  while (last < kRows && events.waitForRowsAfter(last, std::chrono::seconds(30))) {
    for (const MotionEvent &row : events.rowsAfter(last)) {
      // Fewer rows are made than the list keeps, so none is dropped before it is read.
      EXPECT_EQ(row.sequence, last + 1);
      EXPECT_TRUE(row.channel == 0 || row.channel == 1) << row.channel;
      EXPECT_TRUE(row.timeMs >= 0 && row.timeMs < kReports) << row.timeMs;
      last = row.sequence;
      ++read;
    }
  }
  writer.join();
  EXPECT_EQ(read, kRows);
}

} // namespace
} // namespace dvr
