#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QHash>

#include <cstdint>
#include <optional>

class QTableView;

namespace dvr {

class CalendarParent;

// A month date picker that outlines the days holding recordings (a blue rounded outline) and tells
// its parent of month paging (logDate) and day picks (resetSearchControls, with whether the picked
// day holds recordings). A second way to pick the playback day beside CalendaCtrl, which the
// playback window uses; an owner that uses this picker sets its month and day mask from the
// recorded-days reply itself. Its month buttons are the widget's own navigation; weeks start on
// Sunday, as in the month calendar, and all dates are UTC days.
class HLDatePicker : public QCalendarWidget {
  Q_OBJECT

public:
  explicit HLDatePicker(QWidget *parent = nullptr);

  // The month whose recorded days are outlined (any date in it; an invalid date: none) and its
  // day mask (bit i: day i + 1). With no month set, nothing is outlined.
  void setM_month(const QDate &month);
  QDate getM_month() const { return m_month; }
  void setM_dayMask(uint32_t mask);
  uint32_t getM_dayMask() const { return m_dayMask; }

  // UI thread only. setParent() hides QWidget's: the widget-tree parent is changed through QWidget.
  void setParent(CalendarParent *parent) { m_parent = parent; }
  CalendarParent *Parent() const { return m_parent; }

  // Sets the picked date without telling the parent; the first date given counts as already seen,
  // so picking it again is not a new pick.
  void setDateValue(const QDate &date);
  // 00:00:00 UTC of the last picked day as Unix seconds, 0 before any pick.
  int64_t getSelectedDate() const { return m_prevSelDate.value_or(0); }
  // Net month steps the user paged (back -1, forward +1 each).
  int pageSteps() const { return m_pos; }

  // Where the last paint put a date of the shown page, in this widget's coordinates (empty if it
  // was not painted).
  QRect getCellRect(const QDate &date) const;

protected:
  void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;

private:
  bool isRecorded(const QDate &date) const;
  void onPageChanged(int year, int month);
  void onDayPicked(const QDate &date);

  QDate m_month;
  uint32_t m_dayMask = 0;
  int m_pos = 0;
  CalendarParent *m_parent = nullptr;
  std::optional<int64_t> m_prevSelDate;
  int m_shownYear = 0;
  int m_shownMonth = 0;
  bool m_settingDate = false;
  QTableView *m_view = nullptr;
  mutable QHash<QDate, QRect> m_paintedCells; // viewport coordinates
};

} // namespace dvr
