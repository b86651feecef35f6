/*
 * Adds recorded-day outlines to Qt's calendar widget and turns its signals into calls on the
 * parent. Painting compares each cell with the month and day mask the owner set; paging and
 * picking go through onPageChanged and onDayPicked. A flag held during setDateValue keeps changes
 * made by the owner from being reported as the user's.
 */
#include "playback/hl_date_picker.h"

#include "calendar/utc_dates.h"
#include "live/bitmask.h"
#include "playback/calendar_parent.h"
#include "protocol/dvr_log.h"

#include <QPainter>
#include <QPainterPath>
#include <QTableView>

namespace dvr {

HLDatePicker::HLDatePicker(QWidget *parent) : QCalendarWidget(parent) {
  setFirstDayOfWeek(Qt::Sunday);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  m_view = findChild<QTableView *>();
  m_shownYear = yearShown();
  m_shownMonth = monthShown();
  connect(this, &QCalendarWidget::currentPageChanged, this, &HLDatePicker::onPageChanged);
  // Mouse and keyboard picks; a click on the day already picked only comes as clicked().
  connect(this, &QCalendarWidget::selectionChanged, this, [this] {
    // A click on a new day may raise both signals; onDayPicked drops the second because the day is
    // then already the last one seen.
    if (!m_settingDate)
      onDayPicked(selectedDate());
  });
  connect(this, &QCalendarWidget::clicked, this, &HLDatePicker::onDayPicked);
}

void HLDatePicker::setM_month(const QDate &month) {
  m_month = month;
  updateCells();
}

void HLDatePicker::setM_dayMask(uint32_t mask) {
  m_dayMask = mask;
  updateCells();
}

void HLDatePicker::setDateValue(const QDate &date) {
  if (!m_prevSelDate && date.isValid())
    m_prevSelDate = date.startOfDay(Qt::UTC).toSecsSinceEpoch();
  // setSelectedDate emits its signals before it returns, for the selection and for a page change,
  // so the flag has to surround the call.
  m_settingDate = true;
  setSelectedDate(date);
  m_settingDate = false;
}

bool HLDatePicker::isRecorded(const QDate &date) const {
  if (!m_month.isValid() || date.year() != m_month.year() || date.month() != m_month.month())
    return false;
  Bitmask mask;
  mask.setMask(m_dayMask);
  // Bit 0 is day 1: a mask of 5 marks days 1 and 3.
  return mask.getBit(date.day() - 1);
}

void HLDatePicker::paintCell(QPainter *painter, const QRect &rect, QDate date) const {
  QCalendarWidget::paintCell(painter, rect, date);
  // Kept for getCellRect; the hash is mutable because Qt's paintCell is const.
  m_paintedCells.insert(date, rect);
  if (!isRecorded(date))
    return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor::fromRgbF(0.f, 0.f, 1.f, 0.9f));
  pen.setWidthF(2.5);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // Inset by half the line so the whole stroke stays inside the cell.
  painter->drawRoundedRect(QRectF(rect).adjusted(1.25, 1.25, -1.25, -1.25), 2, 2);
  painter->restore();
}

QRect HLDatePicker::getCellRect(const QDate &date) const {
  const QRect r = m_paintedCells.value(date);
  if (r.isNull() || m_view == nullptr)
    return {};
  return r.translated(m_view->viewport()->mapTo(this, QPoint(0, 0)));
}

void HLDatePicker::onPageChanged(int year, int month) {
  m_paintedCells.clear();
  // Counting in months makes a year change a single step: December 2023 to January 2024 is 24289 -
  // 24288 = 1.
  const int steps = (year * 12 + month) - (m_shownYear * 12 + m_shownMonth);
  m_shownYear = year;
  m_shownMonth = month;
  if (steps == 0 || m_settingDate) // the owner moved the page, not the user
    return;
  dvr_log(steps < 0 ? "back Button Clicked!" : "forward Button Clicked!");
  m_pos += steps;
  if (m_parent != nullptr && calendar::isWireMonth(year, month))
    m_parent->logDate(static_cast<int32_t>(calendar::monthStart(year, month)));
}

void HLDatePicker::onDayPicked(const QDate &date) {
  if (!date.isValid())
    return;
  const int64_t s = date.startOfDay(Qt::UTC).toSecsSinceEpoch();
  if (m_prevSelDate == s) // another pick of the same day
    return;
  // Stored before the parent is told, so that it can already read the new day through
  // getSelectedDate().
  m_prevSelDate = s;
  if (m_parent != nullptr)
    m_parent->resetSearchControls(isRecorded(date));
}

} // namespace dvr
