/*
 * Keeps the shown month, its selected day and its recorded-day marks in step with the recorder and
 * the played video. Showing a month queues a query in the throttle, the timer hands it to the
 * parent when due, and the reply marks the days and may send a running search on to an earlier
 * month. Session changes and replies from another thread are posted to the UI thread, which owns
 * the state.
 */
#include "playback/calenda_ctrl.h"

#include "playback/calendar_parent.h"
#include "protocol/dvr_log.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QThread>

#include <utility>

namespace dvr {

using calendar::CalendarMove;

CalendaCtrl::CalendaCtrl(QWidget *parent)
    : CalendaCtrl(calendar::LogDateThrottle::systemSeconds, parent) {}

// m_throttle is declared before m_clock, so it is built from clock before the move empties it.
CalendaCtrl::CalendaCtrl(Clock clock, QWidget *parent)
    : QFrame(parent), m_throttle(clock), m_clock(std::move(clock)) {
  m_items.reserve(calendar::kCellCount);
  // Each item points at its model cell, and changeDay() turns an item's address into a cell index,
  // so the list must keep the model's order.
  for (int i = 0; i < calendar::kCellCount; ++i)
    m_items.emplace_back(m_model.item(i));
  setFocusPolicy(Qt::StrongFocus);

  m_logDatePI = new QProgressBar(this); // owned by the widget tree
  m_logDatePI->setRange(0, 0);          // busy: it spins while shown
  m_logDatePI->setTextVisible(false);
  m_logDatePI->setFocusPolicy(Qt::NoFocus);
  m_logDatePI->setToolTip(QStringLiteral("Asking the recorder for the recorded days"));
  m_logDatePI->hide();

  awakeFromNib();
}

CalendaCtrl::~CalendaCtrl() { m_timer.stop(); }

void CalendaCtrl::awakeFromNib() {
  m_model.layout(geometry());
  // Disabled and without a parent, so showing the first month queues no query.
  const calendar::YearMonth now = calendar::extractYearAndMonth(m_clock());
  setMonth(now.year, now.month);
  connect(&m_timer, &QTimer::timeout, this, &CalendaCtrl::requestTimerProc);
  m_timer.start(500);
}

// On the UI thread the change is applied before returning; otherwise it is queued and the caller
// must not expect the effect yet. Callers capture their arguments by value because their stack
// frame may be gone by then.
template <typename F> void CalendaCtrl::onUiThread(F &&apply) {
  if (QThread::currentThread() == thread())
    apply();
  else
    QMetaObject::invokeMethod(this, std::forward<F>(apply), Qt::QueuedConnection);
}

calendar::CalendarGeometry CalendaCtrl::geometry() const {
  return {static_cast<float>(width()), static_cast<float>(height())};
}

void CalendaCtrl::setParent(CalendarParent *parent) {
  onUiThread([this, parent] { m_parent = parent; });
}

void CalendaCtrl::setEnabled(bool enabled) {
  onUiThread([this, enabled] {
    // A month still waiting in the throttle stays there; the timer drops it if it falls due while
    // disabled.
    m_enabled = enabled;
    m_latest.reset(); // a search belongs to the session it began in
    stopLogDateIndicator();
    update();
  });
}

void CalendaCtrl::requestLogDate() {
  onUiThread([this] { queueLogDate(); });
}

void CalendaCtrl::onLogDate(uint32_t dayMask) {
  onUiThread([this, dayMask] { applyLogDate(dayMask); });
}

void CalendaCtrl::queueLogDate() {
  if (m_parent == nullptr || !m_enabled)
    return;
  m_parent->resetSearchControls(false);
  const auto month = static_cast<int32_t>(m_model.selectedMonth()); // a wire month: it fits
  dvr_log(">>>>>> request Log Date : %ld", static_cast<long>(month));
  m_throttle.request(month);
}

void CalendaCtrl::requestTimerProc() {
  const auto result = m_throttle.tick();
  switch (result.tick) {
  // The indicator is left alone: a query already sent may still be waiting for its reply.
  case calendar::LogDateThrottle::Tick::Idle:
    return;
  case calendar::LogDateThrottle::Tick::Waiting:
    startLogDateIndicator();
    return;
  case calendar::LogDateThrottle::Tick::Due:
    if (m_parent != nullptr && m_enabled) {
      m_logDateOut = result.month;
      m_parent->logDate(result.month);
      startLogDateIndicator(); // until the reply: the query is out
    } else {
      stopLogDateIndicator(); // dropped: nothing is out
    }
    return;
  }
}

void CalendaCtrl::applyLogDate(uint32_t dayMask) {
  // The reply carries no month, so the last one sent stands for it. If March was asked and
  // February is now shown, the marks are dropped, and the indicator and search are left for
  // February's reply.
  if (m_logDateOut && *m_logDateOut != static_cast<int32_t>(m_model.selectedMonth())) {
    dvr_log("onLogDate : reply for %ld while %ld is shown, not applied",
            static_cast<long>(*m_logDateOut), static_cast<long>(m_model.selectedMonth()));
    return;
  }
  // Marks go in first, since the go-to state below reads the selected day's mark.
  setDayMask(dayMask);
  if (m_parent != nullptr && m_model.currentSelectIndex() != -1)
    m_parent->setGoBackEnabled(m_model.item(m_model.currentSelectIndex()).Highlight);
  update();
  stopLogDateIndicator();
  if (m_latest)
    continueLatestSearch(dayMask);
}

void CalendaCtrl::findLatestRecordedDay(int64_t now) {
  if (!m_enabled || m_parent == nullptr)
    return;
  m_latest.emplace(now);
  const calendar::YearMonth month = m_latest->month();
  dvr_log("latest : asking from %04d-%02d back", month.year, month.month);
  if (month.year == getSelectedYear() && month.month == getSelectedMonth()) {
    queueLogDate(); // shown already: ask it again, its marks may have grown
  } else if (!setMonth(month.year, month.month)) {
    m_latest.reset();
    m_parent->latestDayFound(std::nullopt);
  }
}

void CalendaCtrl::continueLatestSearch(uint32_t dayMask) {
  const std::optional<int64_t> day = m_latest->reply(dayMask);
  if (day) {
    // The found day is a separate copy and survives the reset. The pick precedes the report, so
    // the parent finds the day already selected.
    m_latest.reset();
    pickDay(calendar::extractDay(*day));
    m_parent->latestDayFound(day);
    return;
  }
  if (m_latest->done()) {
    dvr_log("latest : no recorded day in the last %d months", calendar::kLatestSearchMonths);
    m_latest.reset();
    m_parent->latestDayFound(std::nullopt);
    return;
  }
  // After a reply without a marked day, month() names the next month to ask; its reply comes back
  // here through applyLogDate().
  const calendar::YearMonth before = m_latest->month();
  if (!setMonth(before.year, before.month)) {
    m_latest.reset();
    m_parent->latestDayFound(std::nullopt);
  }
}

bool CalendaCtrl::setMonth(int year, int month) {
  if (!changeYearAndMonth(year, month))
    return false;
  update();
  return true;
}

bool CalendaCtrl::changeYearAndMonth(int year, int month) {
  if (!m_model.changeYearAndMonth(year, month))
    return false;
  // Must follow the model's change, as the query takes its month from there. The redraw is left to
  // the caller.
  queueLogDate();
  return true;
}

void CalendaCtrl::changeDay(CalendaItem *item) {
  if (item == nullptr) {
    m_model.changeDay(-1);
    return;
  }
  // The item must point into m_items, as FindItemByDay() returns it; the subtraction means nothing
  // for other pointers.
  const auto index = item - m_items.data();
  if (index >= 0 && index < calendar::kCellCount)
    m_model.changeDay(static_cast<int>(index));
}

void CalendaCtrl::setDayMask(uint32_t mask) { m_model.setDayMask(mask); }

CalendaItem *CalendaCtrl::FindItemByDay(int day) {
  const int index = m_model.FindItemByDay(day);
  return index == -1 ? nullptr : &m_items[static_cast<size_t>(index)];
}

CalendarMove CalendaCtrl::followPlayedTime(int64_t t) {
  const CalendarMove move = calendar::calendarMoveForPlayedTime(
      t, getSelectedYear(), getSelectedMonth(), getSelectedDay());
  switch (move.kind) {
  case CalendarMove::Kind::None:
    return move;
  case CalendarMove::Kind::Month:
    dvr_log("month diff");
    if (!changeYearAndMonth(move.year, move.month))
      return {};
    break;
  case CalendarMove::Kind::Day:
    dvr_log("day diff");
    break;
  }
  // A month change clears the selection, so the day is chosen in both cases.
  changeDay(FindItemByDay(move.day));
  update();
  return move;
}

// Asks for the bar's own hidden state, so the answer holds even while the window is not on screen.
bool CalendaCtrl::isLogDateIndicatorRunning() const { return !m_logDatePI->isHidden(); }

void CalendaCtrl::startLogDateIndicator() { m_logDatePI->show(); }

void CalendaCtrl::stopLogDateIndicator() { m_logDatePI->hide(); }

// In the top margin, above the content area, at the right.
void CalendaCtrl::placeLogDateIndicator() {
  const int w = 40;
  const int h = 10;
  // At width 210 the bar starts at x 160 and ends 10 pixels from the right edge.
  m_logDatePI->setGeometry(width() - 10 - w, (static_cast<int>(calendar::_monthHeight) - h) / 2, w,
                           h);
}

void CalendaCtrl::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  m_model.layout(geometry());
  placeLogDateIndicator();
}

} // namespace dvr
