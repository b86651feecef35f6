#pragma once

#include "calendar/month_model.h"
#include "playback/calendar_colours.h"

#include <QRectF>

class QPainter;

namespace dvr {

// The drawing of one cell of the month calendar: a view over the model's cell, which holds the
// cell's state. Rectangles are turned from the model's bottom-left origin into the widget's
// top-left one with the control's height.
class CalendaItem {
public:
  explicit CalendaItem(const calendar::CalendarCell &cell) : m_cell(&cell) {}

  // The selected or recorded day's background; nothing for weekday letters or while disabled.
  void drawBG(QPainter &painter, bool enabled, qreal controlHeight) const;
  // The letter or day number.
  void drawItem(QPainter &painter, bool enabled, qreal controlHeight) const;
  // A day cell's fill and number colours in the calendar's state (weekday letters have their own).
  calendar_colours::DayLook look(bool enabled) const;

  // The cell's area in widget coordinates (origin top-left).
  QRectF widgetRect(qreal controlHeight) const;

  const calendar::CalendarCell &cell() const { return *m_cell; }
  calendar::RectF ItemRect() const { return m_cell->ItemRect; }
  calendar::PointF Index() const { return m_cell->Index; }
  const std::string &Text() const { return m_cell->Text; }
  int DayOfMonth() const { return m_cell->DayOfMonth; }
  bool Highlight() const { return m_cell->Highlight; }
  bool Selected() const { return m_cell->Selected; }
  bool IsDayItem() const { return m_cell->IsDayItem; }
  bool IsSunday() const { return m_cell->IsSunday; }

private:
  const calendar::CalendarCell *m_cell;
};

} // namespace dvr
