/*
 * Holds the cells of the month grid and the selected day. Cells lie in one array, row by row from
 * the bottom, with the weekday letters in the last row. changeYearAndMonth clears the days,
 * highlights and selection before it fills in a month, so setDayMask has to come after it. Clicks
 * go through changeDay, which moves the selection, and are remembered so that
 * reselectLastClickedDay can restore the day when its month is shown again.
 */
#include "calendar/month_model.h"

#include "protocol/dvr_log.h"

namespace dvr::calendar {
namespace {

bool isElement(int index) { return index >= 0 && index < kCellCount; }

} // namespace

MonthModel::MonthModel() {
  for (int r = 0; r < _rows; ++r) {
    for (int col = 0; col < _cols; ++col) {
      CalendarCell &cell = m_items[static_cast<size_t>(r * _cols + col)];
      // Index counts rows from the top, the array from the bottom: r = 6, the weekday row, gets 0.
      cell.Index = {static_cast<float>(_rows - 1 - r), static_cast<float>(col)};
      cell.IsDayItem = r == _rows - 1;
      cell.IsSunday = col == 0;
      if (cell.IsDayItem)
        cell.Text = std::string(1, _daysOfWeek[col]);
    }
  }
}

void MonthModel::layout(const CalendarGeometry &geometry) {
  for (int r = 0; r < _rows; ++r)
    for (int col = 0; col < _cols; ++col)
      m_items[static_cast<size_t>(r * _cols + col)].ItemRect = geometry.cellRect(r, col);
}

void MonthModel::resetItems() {
  resetItemInfos();
  resetItemHighlights();
  resetItemSelects();
}

void MonthModel::resetItemInfos() {
  for (int i = 0; i < kDayCellCount; ++i) {
    m_items[static_cast<size_t>(i)].DayOfMonth = 0;
    m_items[static_cast<size_t>(i)].Text.clear();
  }
}

void MonthModel::resetItemHighlights() {
  for (CalendarCell &cell : m_items)
    cell.Highlight = false;
}

void MonthModel::resetItemSelects() {
  for (CalendarCell &cell : m_items)
    cell.Selected = false;
  // The indices must go with the flags: with a stale m_currSelectItem, changeDay would take a new
  // click on that cell for no change and leave it unmarked.
  m_currSelectItem = -1;
  m_prevSelectItem = -1;
}

bool MonthModel::changeYearAndMonth(int year, int month) {
  // A refused month leaves the one on show untouched, as nothing has been reset yet.
  if (!isWireMonth(year, month))
    return false;
  resetItems();
  m_selectedMonth = monthStart(year, month);
  m_shown = {year, month};
  m_selectedDay = 0;

  const int first = getDaybyDate(year, month, 1);
  const int days = getDayCountOfMonth(year, month);
  dvr_log("dayof1stDate = %d", first);
  for (int d = 0; d < days; ++d) {
    const int p = first + d; // at most 6 + 30: six week rows always suffice
    const int week = p / _cols;
    const int column = p % _cols;
    // Weeks run downward from row 5, just under the weekday letters. With first = 3, the 1st has p
    // = 3 and lands in cell 5 * 7 + 3 = 38; the 5th has p = 7 and starts the next week in cell 28.
    CalendarCell &cell = m_items[static_cast<size_t>((5 - week) * _cols + column)];
    cell.DayOfMonth = d + 1;
    cell.Text = std::to_string(d + 1);
  }
  return true;
}

void MonthModel::changeDay(int index) {
  // Going on with the same index would mark the cell and then unmark it again as the previous one.
  if (index == m_currSelectItem)
    return;
  // -1 is let through and clears the selection.
  if (index != -1 && (!isElement(index) || m_items[static_cast<size_t>(index)].IsDayItem ||
                      m_items[static_cast<size_t>(index)].DayOfMonth <= 0))
    return;
  m_prevSelectItem = m_currSelectItem;
  m_currSelectItem = index;
  if (m_currSelectItem != -1)
    m_items[static_cast<size_t>(m_currSelectItem)].Selected = true;
  if (m_prevSelectItem != -1)
    m_items[static_cast<size_t>(m_prevSelectItem)].Selected = false;
  m_selectedDay =
      m_currSelectItem == -1 ? 0 : m_items[static_cast<size_t>(m_currSelectItem)].DayOfMonth;
}

void MonthModel::setDayMask(uint32_t mask) {
  resetItemHighlights();
  for (int day = 1; day <= 31; ++day) {
    if (((mask >> (day - 1)) & 1U) == 0)
      continue;
    // A bit past the month's last day finds no cell and is passed over.
    const int index = FindItemByDay(day);
    if (index != -1)
      m_items[static_cast<size_t>(index)].Highlight = true;
  }
}

int MonthModel::FindItemByDay(int day) const {
  // Blank cells hold day 0, so without this a search for 0 would return one of them.
  if (day < 1)
    return -1;
  for (int i = 0; i < kDayCellCount; ++i)
    if (m_items[static_cast<size_t>(i)].DayOfMonth == day)
      return i;
  return -1;
}

ItemClick MonthModel::onClickItem(int index) {
  if (!isElement(index))
    return {};
  const CalendarCell &cell = m_items[static_cast<size_t>(index)];
  ItemClick click;
  if (!cell.IsDayItem && cell.DayOfMonth > 0) {
    changeDay(index);
    click = {true, cell.Highlight};
  }
  // This also runs after a click on a blank or weekday cell, which leaves the selection as it was.
  m_lastSelectYear = getSelectedYear();
  m_lastSelectMonth = getSelectedMonth();
  m_lastSelectDay = getSelectedDay();
  return click;
}

bool MonthModel::reselectLastClickedDay() {
  if (m_shown.year != m_lastSelectYear || m_shown.month != m_lastSelectMonth || m_lastSelectDay < 1)
    return false;
  const int index = FindItemByDay(m_lastSelectDay);
  if (index == -1)
    return false;
  changeDay(index);
  return true;
}

int64_t MonthModel::getSelectedDate() const {
  if (m_selectedDay <= 0)
    return 0;
  // The 1st adds nothing to the month's start, the 15th adds 14 days.
  return m_selectedMonth + static_cast<int64_t>(m_selectedDay - 1) * kSecondsPerDay;
}

} // namespace dvr::calendar
