#pragma once

#include "calendar/calendar_geometry.h"
#include "calendar/utc_dates.h"

#include <array>
#include <cstdint>
#include <string>

namespace dvr::calendar {

inline constexpr int kCellCount = _rows * _cols;          // 49
inline constexpr int kDayCellCount = (_rows - 1) * _cols; // 42: elements 0..41
inline constexpr char _daysOfWeek[] = "SMTWTFS";

// One cell of the month grid: a weekday letter (top row) or a day of the month.
struct CalendarCell {
  RectF ItemRect;         // in the control, origin bottom-left
  PointF Index{-1, -1};   // x = row from the top (0 = weekday row), y = column (0 = Sunday)
  std::string Text;       // weekday letter, day number or empty
  int DayOfMonth = 0;     // 1..31 for a filled day cell, 0 for an empty one
  bool Highlight = false; // the recorder holds recordings on this day
  bool Selected = false;  // the selected day
  bool IsDayItem = false; // a weekday-name cell of the top row
  bool IsSunday = false;  // column 0
};

// What a click on a cell asks of the playback dialog.
struct ItemClick {
  bool dayPicked = false; // a day was picked: reset the go-to controls to it
  bool goBackEnabled = false;
};

// The month shown by the playback calendar: 49 cells (element r * 7 + col for grid row r counted
// from the bottom; row 6 holds the weekday letters, rows 5 down to 0 weeks 1 to 6), the selected
// day, the recorded-day marks and the day of the user's last click. Pure state, no drawing and
// no queries: the control around it asks for the recorded days whenever a month is shown.
class MonthModel {
public:
  MonthModel();

  // Places every cell for a control of this size.
  void layout(const CalendarGeometry &geometry);

  // Shows a month with no selection and no marks. A month outside isWireMonth (it could not be
  // asked about) is refused and leaves everything as it was.
  bool changeYearAndMonth(int year, int month);
  // Selects a cell (an element index), or nothing with -1. Selecting the selected cell changes
  // nothing. Selecting a weekday or empty cell is refused.
  void changeDay(int index);
  // Marks the days whose bit is set (bit 0 = day 1); bit 31 and bits past the month's last day
  // mark nothing.
  void setDayMask(uint32_t mask);
  // The element of a day of the shown month, or -1.
  int FindItemByDay(int day) const;

  // A click on an element: a filled day cell is selected; the day of the click is remembered
  // for reselect(). An index outside 0..48 is ignored.
  ItemClick onClickItem(int index);
  // After paging: if the shown month is the month of the last click on a day, that day is
  // selected again. Returns whether it was.
  bool reselectLastClickedDay();

  // 00:00:00 UTC of the selected day, 0 with none selected.
  int64_t getSelectedDate() const;
  int getSelectedYear() const { return m_shown.year; }
  int getSelectedMonth() const { return m_shown.month; }
  int getSelectedDay() const { return m_selectedDay > 0 ? m_selectedDay : 0; }
  YearMonth shownMonth() const { return m_shown; }
  // Unix time of the first second of the shown month.
  int64_t selectedMonth() const { return m_selectedMonth; }
  bool hasMonth() const { return m_shown.month != 0; }

  const CalendarCell &item(int index) const { return m_items.at(static_cast<size_t>(index)); }
  int currentSelectIndex() const { return m_currSelectItem; }
  int previousSelectIndex() const { return m_prevSelectItem; }
  YearMonth lastSelectMonth() const { return {m_lastSelectYear, m_lastSelectMonth}; }
  int lastSelectDay() const { return m_lastSelectDay; }

  void resetItems();

private:
  void resetItemInfos();
  void resetItemHighlights();
  void resetItemSelects();

  std::array<CalendarCell, kCellCount> m_items;
  int64_t m_selectedMonth = 0;
  YearMonth m_shown;
  int m_selectedDay = 0;
  int m_currSelectItem = -1;
  int m_prevSelectItem = -1;
  int m_lastSelectYear = 0;
  int m_lastSelectMonth = 0;
  int m_lastSelectDay = 0;
};

} // namespace dvr::calendar
