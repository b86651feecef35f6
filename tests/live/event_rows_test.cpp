// The events panel's rows: newest first, each recorder bounded on its own, and their CSV form.
#include "live/event_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr {
namespace {

constexpr int64_t kMoment = 1393977600000; // 2014-03-05 00:00:00 UTC

EventRow row(const std::string &source, int64_t timeMs, int channel, MotionChange change) {
  return EventRow{timeMs, source, source + " name", channel, change};
}

// The limit counts per recorder, and add returns how many rows it dropped: b's row pushes out none
// of a's, and a's overflow leaves b's row alone.
TEST(EventRows, NewestFirstAndAFullRecorderLosesOnlyItsOwnOldestRows) {
  EventRows rows;
  std::vector<EventRow> first;
  // Given oldest first, 1 ms apart, so row i can be told by its time, kMoment + i.
  for (size_t i = 0; i < EventRows::kMaxRowsPerSource; ++i)
    first.push_back(row("a", kMoment + static_cast<int64_t>(i), 0, MotionChange::Start));
  EXPECT_EQ(rows.add(first), 0u);
  EXPECT_EQ(rows.add({row("b", kMoment + 20000, 3, MotionChange::End)}), 0u);
  ASSERT_EQ(rows.size(), EventRows::kMaxRowsPerSource + 1);
  EXPECT_EQ(rows.at(0).source, "b");
  EXPECT_EQ(rows.at(1).timeMs, kMoment + static_cast<int64_t>(EventRows::kMaxRowsPerSource) - 1);

  // Two more rows of a: its two oldest go, b's row stays.
  EXPECT_EQ(rows.add({row("a", kMoment + 30000, 1, MotionChange::End),
                      row("a", kMoment + 30001, 1, MotionChange::Start)}),
            2u);
  ASSERT_EQ(rows.size(), EventRows::kMaxRowsPerSource + 1);
  EXPECT_EQ(rows.at(0).timeMs, kMoment + 30001);
  EXPECT_EQ(rows.at(1).timeMs, kMoment + 30000);
  EXPECT_EQ(rows.at(2).source, "b");
  // Rows + 0 and + 1 were dropped, so + 2 is the oldest left.
  EXPECT_EQ(rows.rows().back().timeMs, kMoment + 2) << "the oldest two rows of a went";

  rows.clear();
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_EQ(rows.add({row("a", kMoment, 0, MotionChange::Start)}), 0u) << "the count starts anew";
}

TEST(EventRows, CsvQuotesWhatNeedsItAndKeepsSpreadsheetsFromRunningANameAsAFormula) {
  std::deque<EventRow> rows;
  // The comma and the quotes make the name a quoted field with each inner quote doubled; the
  // zero-based channel 2 is written as 3.
  rows.push_back(EventRow{kMoment + 13 * 3600000 + 45 * 60000 + 30250, "k1", "Front, \"Desk\"", 2,
                          MotionChange::Start});
  // A leading = gets an apostrophe in front, so a spreadsheet reads the name as text. Its inner
  // quotes still need the CSV quoting.
  rows.push_back(EventRow{kMoment, "k2", "=HYPERLINK(\"x\")", 15, MotionChange::End});
  rows.push_back(EventRow{kMoment + 1, "k3", "Plain", 0, MotionChange::End});
  EXPECT_EQ(eventsCsv(rows), "time,recorder,channel,event\n"
                             "2014-03-05T13:45:30.250Z,\"Front, \"\"Desk\"\"\",3,motion-start\n"
                             "2014-03-05T00:00:00.000Z,\"'=HYPERLINK(\"\"x\"\")\",16,motion-end\n"
                             "2014-03-05T00:00:00.001Z,Plain,1,motion-end\n");
  // Without rows the header line is still written.
  EXPECT_EQ(eventsCsv({}), "time,recorder,channel,event\n");
}

TEST(EventRows, TimesReadAsUtcToTheSecond) {
  // 30999 ms is cut to 30 s, not rounded up to 31.
  EXPECT_EQ(eventTimeText(kMoment + 13 * 3600000 + 45 * 60000 + 30999), "2014-03-05 13:45:30");
  // One millisecond before 1970 belongs to the second before it: dividing with truncation toward
  // zero would give 1970-01-01 00:00:00.
  EXPECT_EQ(eventTimeText(-1), "1969-12-31 23:59:59");
  EXPECT_STREQ(eventChangeText(MotionChange::Start), "Motion start");
  EXPECT_STREQ(eventChangeText(MotionChange::End), "Motion end");
}

} // namespace
} // namespace dvr
