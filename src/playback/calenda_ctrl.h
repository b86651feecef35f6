#pragma once

#include "calendar/calendar_geometry.h"
#include "calendar/log_date_throttle.h"
#include "calendar/month_model.h"
#include "calendar/playback_calendar_move.h"
#include "playback/calenda_item.h"

#include <QFrame>
#include <QTimer>

#include "calendar/latest_recording.h"

#include <cstdint>
#include <optional>
#include <vector>

class QProgressBar;

namespace dvr {

class CalendarParent;
class MonthYearPicker;

// The month calendar of the playback window: a custom-drawn 7 x 7 grid (weekday letters, then six
// week rows) with the month's title between two month buttons. It marks the days on which the
// recorder holds recordings, lets the user pick a day (the base of every go-to) and page months,
// and asks for the recorded days of each month it shows through its parent, at most once per
// clock second. A click on the month's title opens a month and year picker, which jumps to the
// month picked as paging there would. All dates are UTC. A thin view over calendar::MonthModel.
//
// How the playback dialog plugs it in:
//  - implements CalendarParent and hands itself over with setParent() at set-up and after login;
//  - after a playback login, from any thread: setEnabled(true), setParent(dialog),
//    requestLogDate(); on disconnect setEnabled(false);
//  - from the receive thread, for each recorded-days reply: onLogDate(day_mask);
//  - go-to: getSelectedDate() plus the typed time of day;
//  - playback clock, each tick with the played time t (UI thread): followPlayedTime(t), which
//    logs "month diff" / "day diff", shows and selects what the played time asks for, queues the
//    new month's query (which pauses playback through resetSearchControls(false)) and redraws.
//
// setEnabled()/isEnabled() and setParent()/Parent() deliberately hide QWidget's members of the
// same names: the widget itself stays enabled (day clicks work without a session), and the
// widget-tree parent is only ever changed through QWidget.
class CalendaCtrl : public QFrame {
  Q_OBJECT

public:
  using Clock = calendar::LogDateThrottle::Clock;

  explicit CalendaCtrl(QWidget *parent = nullptr);
  // `clock` gives whole Unix seconds: the month shown first and the query throttle's time base.
  CalendaCtrl(Clock clock, QWidget *parent);
  ~CalendaCtrl() override;

  // --- Safe from any thread: they hop to the UI thread before touching anything. ---
  void setParent(CalendarParent *parent);
  // Live (a playback session exists) or dead. Always stops the progress indicator and redraws.
  void setEnabled(bool enabled);
  // Queues the recorded-days query of the shown month (only while enabled and with a parent) and
  // tells the parent resetSearchControls(false). Sent by the timer at the next change of the
  // clock second.
  void requestLogDate();
  // A recorded-days reply: marks the days, sets the parent's go-to controls from the selected
  // day's mark, redraws and stops the indicator. A reply that arrives after the user has paged
  // on (it belongs to the month asked about before) is not applied to the month now shown.
  void onLogDate(uint32_t dayMask);

  // --- UI thread only. ---
  CalendarParent *Parent() const { return m_parent; }
  bool isEnabled() const { return m_enabled; }

  // Shows a month (clearing selection and marks, queuing its query) and redraws. Months whose
  // first second does not fit the query's 32-bit field are refused (false).
  bool setMonth(int year, int month);
  bool changeYearAndMonth(int year, int month);
  // Selects a cell of this calendar (nullptr: none). The parent is not told.
  void changeDay(CalendaItem *item);
  void setDayMask(uint32_t mask);
  CalendaItem *FindItemByDay(int day);
  // The "Latest" search: shows the month of `now` (the recorder's present) and asks it, then the
  // months before, until a reply marks a day or 36 months were asked; picks the newest marked
  // day and tells the parent (latestDayFound). Paging or picking by hand meanwhile ends it.
  void findLatestRecordedDay(int64_t now);
  bool isSearchingLatest() const { return m_latest.has_value(); }
  // Follows the played video; see the class comment. Returns what it did.
  calendar::CalendarMove followPlayedTime(int64_t t);

  int64_t getSelectedDate() const { return m_model.getSelectedDate(); }
  int getSelectedYear() const { return m_model.getSelectedYear(); }
  int getSelectedMonth() const { return m_model.getSelectedMonth(); }
  int getSelectedDay() const { return m_model.getSelectedDay(); }

  static int getDaybyDate(int year, int month, int day) {
    return calendar::getDaybyDate(year, month, day);
  }
  static int getDayCountOfMonth(int year, int month) {
    return calendar::getDayCountOfMonth(year, month);
  }
  static calendar::YearMonth extractYearAndMonth(int64_t date) {
    return calendar::extractYearAndMonth(date);
  }
  static int extractYear(int64_t date) { return calendar::extractYear(date); }
  static int extractMonth(int64_t date) { return calendar::extractMonth(date); }
  static int extractDay(int64_t date) { return calendar::extractDay(date); }

  // One tick of the query timer (every 0.5 s).
  void requestTimerProc();

  const calendar::MonthModel &model() const { return m_model; }
  calendar::CalendarGeometry geometry() const;
  const CalendaItem &item(int index) const { return m_items.at(static_cast<size_t>(index)); }
  bool isLogDateIndicatorRunning() const;
  bool backButtonDown() const { return m_backButtonDown; }
  bool forwardButtonDown() const { return m_forwardButtonDown; }
  // The month and year picker; nullptr until the title was first clicked.
  MonthYearPicker *monthPicker() const { return m_monthPicker; }

  QSize sizeHint() const override { return {210, 280}; }
  QSize minimumSizeHint() const override { return {160, 190}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool event(QEvent *event) override;

private:
  void awakeFromNib();
  template <typename F> void onUiThread(F &&apply);
  void queueLogDate();
  void applyLogDate(uint32_t dayMask);
  // The "Latest" search's next step after its month's reply.
  void continueLatestSearch(uint32_t dayMask);
  void startLogDateIndicator();
  void stopLogDateIndicator();
  void placeLogDateIndicator();

  void onClickItem(int index);
  void onClickBack();
  void onClickForward();
  // The month title: the picker opens (only with a session, as paging needs one).
  void onClickTitle();
  // Shows a month picked in the picker as paging to it would; the shown month changes nothing.
  void jumpToMonth(int year, int month);
  // Picks a day of the shown month as a click on its cell would.
  void pickDay(int day);
  // Arrow keys: moves the selection by `days`, paging when it leaves the month.
  void moveSelection(int days);

  void drawBG(QPainter &painter);
  void drawItem(QPainter &painter);
  void drawButton(QPainter &painter, bool back);

  calendar::MonthModel m_model;
  std::vector<CalendaItem> m_items; // one per model cell, same order
  calendar::LogDateThrottle m_throttle;
  Clock m_clock;
  // Month of the last query sent, to tell a late reply for an earlier month from the current one.
  std::optional<int32_t> m_logDateOut;
  std::optional<calendar::LatestDaySearch> m_latest; // while the "Latest" search runs
  CalendarParent *m_parent = nullptr;
  bool m_enabled = false;
  bool m_backButtonDown = false;
  bool m_forwardButtonDown = false;
  bool m_titleDown = false;
  MonthYearPicker *m_monthPicker = nullptr; // child widget, made on the first use
  QTimer m_timer;
  QProgressBar *m_logDatePI = nullptr; // child widget
};

} // namespace dvr
