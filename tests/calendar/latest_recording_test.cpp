// The "Latest" search: the newest marked day of a month, the moment to play from on it, and the
// walk back through the months that a recorder without recent recordings needs.
#include "calendar/latest_recording.h"

#include <gtest/gtest.h>

namespace dvr::calendar {
namespace {

TEST(LatestRecording, NewestDayOfAMask) {
  struct Case {
    uint32_t mask;
    int year, month;
    std::optional<int> day;
  };
  const Case cases[] = {
      {0, 2024, 3, std::nullopt},
      {1u, 2024, 3, 1},
      {(1u << 4) | (1u << 20), 2024, 3, 21},
      {0xFFFFFFFFu, 2024, 2, 29}, // leap February: bits past its 29th day are not days
      {0xFFFFFFFFu, 2023, 2, 28},
      {1u << 30, 2024, 4, std::nullopt}, // a 31st in April is no day
      {1u << 30, 2024, 5, 31},
  };
  for (const Case &c : cases)
    EXPECT_EQ(newestRecordedDay(c.mask, c.year, c.month), c.day)
        << c.mask << " in " << c.year << "-" << c.month;
}

TEST(LatestRecording, TodayPlaysFromAMinuteAgoAnOlderDayFromItsStart) {
  const int64_t day = monthStart(2024, 3) + 4 * kSecondsPerDay; // 2024-03-05
  EXPECT_EQ(latestPlayMoment(day, day + 13 * 3600 + 45 * 60), day + 13 * 3600 + 44 * 60);
  EXPECT_EQ(latestPlayMoment(day, day + kSecondsPerDay + 10), day) << "yesterday's recording";
  EXPECT_EQ(latestPlayMoment(day, day + 30), day - 30) << "just after midnight: a minute ago";
}

TEST(LatestRecording, SearchWalksBackMonthByMonthForAtMostThirtySixMonths) {
  const int64_t now = monthStart(2024, 3) + 10 * kSecondsPerDay + 3600;
  LatestDaySearch found(now);
  EXPECT_EQ(found.month(), (YearMonth{2024, 3}));
  EXPECT_EQ(found.reply(0), std::nullopt);
  EXPECT_EQ(found.month(), (YearMonth{2024, 2}));
  EXPECT_EQ(found.reply(0), std::nullopt);
  EXPECT_EQ(found.month(), (YearMonth{2024, 1}));
  EXPECT_EQ(found.reply(0), std::nullopt);
  EXPECT_EQ(found.month(), (YearMonth{2023, 12})) << "across the year";
  EXPECT_EQ(found.reply((1u << 1) | (1u << 24)), monthStart(2023, 12) + 24 * kSecondsPerDay);
  EXPECT_TRUE(found.done());

  LatestDaySearch nothing(now);
  int asked = 0;
  while (!nothing.done()) {
    EXPECT_EQ(nothing.reply(0), std::nullopt);
    ++asked;
  }
  EXPECT_EQ(asked, kLatestSearchMonths);
  EXPECT_EQ(nothing.reply(1u), std::nullopt) << "a reply after the end finds nothing";
}

} // namespace
} // namespace dvr::calendar
