#include "calendar/month_model.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace dvr::calendar {
namespace {

// The filled day cells of the grid, in element order.
std::vector<int> filledElements(const MonthModel &model) {
  std::vector<int> out;
  for (int i = 0; i < kDayCellCount; ++i)
    if (model.item(i).DayOfMonth > 0)
      out.push_back(i);
  return out;
}

// Week rows (counted from the top) that hold at least one day.
int weekRowsUsed(const MonthModel &model) {
  std::set<int> rows;
  for (int i : filledElements(model))
    rows.insert(5 - i / 7);
  return static_cast<int>(rows.size());
}

std::set<int> markedDays(const MonthModel &model) {
  std::set<int> days;
  for (int i = 0; i < kCellCount; ++i)
    if (model.item(i).Highlight)
      days.insert(model.item(i).DayOfMonth);
  return days;
}

TEST(MonthModel, GridCellsBeforeAnyMonth) {
  const MonthModel model;
  EXPECT_FALSE(model.hasMonth());
  for (int col = 0; col < 7; ++col) {
    const CalendarCell &weekday = model.item(42 + col);
    EXPECT_TRUE(weekday.IsDayItem);
    EXPECT_EQ(weekday.Text, std::string(1, "SMTWTFS"[col]));
    EXPECT_EQ(weekday.IsSunday, col == 0);
    EXPECT_EQ(weekday.Index.x, 0);
    EXPECT_EQ(weekday.Index.y, col);
  }
  EXPECT_EQ(model.item(0).Index.x, 6) << "element 0 is the bottom-left cell, week 6";
  EXPECT_FALSE(model.item(41).IsDayItem);
  EXPECT_EQ(model.getSelectedDate(), 0);
}

// Where a month's days land: weekday of the 1st, number of days, week rows, and the elements of
// the first and last day (element = row from the bottom * 7 + column).
TEST(MonthModel, MonthsFillTheGrid) {
  struct Case {
    int year, month;
    int firstWeekday, days, weekRows, firstElement, lastElement;
  };
  const Case cases[] = {
      {2020, 8, 6, 31, 6, 41, 1},  // 31 days from a Saturday: all six week rows
      {2015, 2, 0, 28, 4, 35, 20}, // non-leap February from a Sunday: exactly four
      {2026, 2, 0, 28, 4, 35, 20}, {2024, 2, 4, 29, 5, 39, 11}, // leap February
      {2000, 2, 2, 29, 5, 37, 9},  {2004, 2, 0, 29, 5, 35, 7},  {2003, 2, 6, 28, 5, 41, 12},
      {2024, 3, 5, 31, 6, 40, 0}, // 31 days from a Friday: day 31 in the bottom-left cell
      {2023, 9, 5, 30, 5, 40, 13}, {2014, 3, 6, 31, 6, 41, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
    MonthModel model;
    ASSERT_TRUE(model.changeYearAndMonth(c.year, c.month));
    EXPECT_EQ(getDaybyDate(c.year, c.month, 1), c.firstWeekday);
    const std::vector<int> filled = filledElements(model);
    ASSERT_EQ(static_cast<int>(filled.size()), c.days);
    EXPECT_EQ(weekRowsUsed(model), c.weekRows);
    EXPECT_EQ(model.FindItemByDay(1), c.firstElement);
    EXPECT_EQ(model.FindItemByDay(c.days), c.lastElement);
    EXPECT_EQ(model.FindItemByDay(c.days + 1), -1);
    EXPECT_EQ(model.item(c.lastElement).Text, std::to_string(c.days));
    EXPECT_EQ(model.item(c.firstElement).IsSunday, c.firstWeekday == 0);
    EXPECT_EQ(model.selectedMonth(), monthStart(c.year, c.month));
    EXPECT_EQ(model.getSelectedYear(), c.year);
    EXPECT_EQ(model.getSelectedMonth(), c.month);
  }
}

// Bit i marks day i + 1 where the month has that day; bit 31 marks nothing.
TEST(MonthModel, DayMaskMarksTheDaysOfTheMonth) {
  struct Case {
    int year, month;
    uint32_t mask;
    std::set<int> marked;
  };
  const Case cases[] = {
      {2024, 3, 0x1u, {1}},
      {2024, 3, 1u << 30, {31}},
      {2024, 4, 1u << 30, {}}, // April has 30 days
      {2024, 2, (1u << 28) | (1u << 29), {29}},
      {2023, 2, (1u << 28) | (1u << 29), {}},
      {2024, 3, 1u << 31, {}},
      {2024, 3, 0xFFFFFFFFu,
       [] {
         std::set<int> all;
         for (int d = 1; d <= 31; ++d)
           all.insert(d);
         return all;
       }()},
      {2024, 4, 0x00000A05u, {1, 3, 10, 12}},
      {2024, 4, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " mask " << std::hex << c.mask);
    MonthModel model;
    ASSERT_TRUE(model.changeYearAndMonth(c.year, c.month));
    model.setDayMask(0x7FFFFFFFu);
    model.setDayMask(c.mask); // replaces the earlier marks
    EXPECT_EQ(markedDays(model), c.marked);
  }
}

TEST(MonthModel, SelectionAndSelectedDate) {
  MonthModel model;
  ASSERT_TRUE(model.changeYearAndMonth(2014, 3));
  EXPECT_EQ(model.getSelectedDate(), 0);
  EXPECT_EQ(model.getSelectedDay(), 0);

  model.changeDay(model.FindItemByDay(3));
  EXPECT_EQ(model.getSelectedDate(), model.selectedMonth() + 2 * 86400);
  EXPECT_EQ(model.getSelectedDay(), 3);

  model.changeDay(model.FindItemByDay(5));
  EXPECT_EQ(model.getSelectedDate(), 1393977600) << "2014-03-05 00:00:00 UTC";
  EXPECT_EQ(model.currentSelectIndex(), model.FindItemByDay(5));
  EXPECT_EQ(model.previousSelectIndex(), model.FindItemByDay(3));
  int selected = 0;
  for (int i = 0; i < kCellCount; ++i)
    selected += model.item(i).Selected ? 1 : 0;
  EXPECT_EQ(selected, 1) << "at most one cell is selected";
  EXPECT_TRUE(model.item(model.FindItemByDay(5)).Selected);

  // Weekday and empty cells cannot become the selection.
  model.changeDay(42);
  model.changeDay(2); // empty in March 2014 (days 30 and 31 are elements 0 and 1)
  EXPECT_EQ(model.getSelectedDay(), 5);

  model.changeDay(-1);
  EXPECT_EQ(model.getSelectedDate(), 0);

  // A new month clears selection and marks.
  model.changeDay(model.FindItemByDay(9));
  model.setDayMask(0xFF);
  ASSERT_TRUE(model.changeYearAndMonth(2014, 4));
  EXPECT_EQ(model.getSelectedDate(), 0);
  EXPECT_TRUE(markedDays(model).empty());
  EXPECT_EQ(model.currentSelectIndex(), -1);
}

TEST(MonthModel, ClicksOnDaysWeekdaysAndEmptyCells) {
  MonthModel model;
  ASSERT_TRUE(model.changeYearAndMonth(2024, 3)); // element 35 is empty, 42 is "S"
  model.setDayMask(1u << 13);

  const ItemClick day14 = model.onClickItem(model.FindItemByDay(14));
  EXPECT_TRUE(day14.dayPicked);
  EXPECT_TRUE(day14.goBackEnabled) << "day 14 holds recordings";
  const ItemClick day15 = model.onClickItem(model.FindItemByDay(15));
  EXPECT_TRUE(day15.dayPicked);
  EXPECT_FALSE(day15.goBackEnabled);

  for (int element : {35, 39, 42, 48, -1, 49}) {
    SCOPED_TRACE(element);
    const ItemClick other = model.onClickItem(element);
    EXPECT_FALSE(other.dayPicked);
    EXPECT_FALSE(other.goBackEnabled);
    EXPECT_EQ(model.getSelectedDay(), 15) << "the selection is kept";
  }
}

TEST(MonthModel, PagingBackToTheMonthOfTheLastClickSelectsItsDayAgain) {
  MonthModel model;
  ASSERT_TRUE(model.changeYearAndMonth(2024, 3));
  model.onClickItem(model.FindItemByDay(14));

  ASSERT_TRUE(model.changeYearAndMonth(2024, 4));
  EXPECT_FALSE(model.reselectLastClickedDay()) << "no day was clicked in April";
  EXPECT_EQ(model.getSelectedDay(), 0);

  ASSERT_TRUE(model.changeYearAndMonth(2024, 3));
  EXPECT_TRUE(model.reselectLastClickedDay());
  EXPECT_EQ(model.getSelectedDay(), 14);
  EXPECT_TRUE(model.item(model.FindItemByDay(14)).Selected);

  // The same day of another year is another month.
  ASSERT_TRUE(model.changeYearAndMonth(2023, 3));
  EXPECT_FALSE(model.reselectLastClickedDay());

  // Day 31 remembered, shown again only in its own month.
  ASSERT_TRUE(model.changeYearAndMonth(2024, 1));
  model.onClickItem(model.FindItemByDay(31));
  ASSERT_TRUE(model.changeYearAndMonth(2024, 2));
  EXPECT_FALSE(model.reselectLastClickedDay());
  ASSERT_TRUE(model.changeYearAndMonth(2024, 1));
  EXPECT_TRUE(model.reselectLastClickedDay());
  EXPECT_EQ(model.getSelectedDay(), 31);
}

TEST(MonthModel, MonthsThatCannotBeAskedAboutAreRefused) {
  MonthModel model;
  ASSERT_TRUE(model.changeYearAndMonth(2038, 1));
  model.onClickItem(model.FindItemByDay(2));
  for (auto [year, month] :
       {std::pair{2038, 2}, std::pair{1901, 12}, std::pair{2024, 0}, std::pair{2024, 13}}) {
    EXPECT_FALSE(model.changeYearAndMonth(year, month)) << year << "-" << month;
  }
  EXPECT_EQ(model.shownMonth(), (YearMonth{2038, 1}));
  EXPECT_EQ(model.getSelectedDay(), 2) << "a refused month leaves the shown one as it was";
}

} // namespace
} // namespace dvr::calendar
