/*
 * Draws one calendar cell straight from the model's cell, keeping no state of its own. The control
 * calls drawBG() on all cells before drawItem(), so text lies over the fills, and a day's fill and
 * digits come from the same look().
 */
#include "playback/calenda_item.h"

#include "playback/calendar_paint.h"

#include <QPainter>

namespace dvr {

QRectF CalendaItem::widgetRect(qreal controlHeight) const {
  return paint::toWidget(m_cell->ItemRect, controlHeight);
}

calendar_colours::DayLook CalendaItem::look(bool enabled) const {
  return calendar_colours::dayLook(enabled, m_cell->Selected, m_cell->Highlight);
}

void CalendaItem::drawBG(QPainter &painter, bool enabled, qreal controlHeight) const {
  // IsDayItem marks the weekday letters, not the day numbers; drawItem() branches on it the same
  // way.
  if (m_cell->IsDayItem)
    return;
  const QColor fill = look(enabled).fill;
  if (fill.isValid())
    paint::fillRoundedRect(painter, widgetRect(controlHeight), 5, fill);
}

void CalendaItem::drawItem(QPainter &painter, bool enabled, qreal controlHeight) const {
  const bool drawnSelected = enabled && m_cell->Selected;
  QColor colour;
  if (m_cell->IsDayItem)
    colour =
        m_cell->IsSunday ? calendar_colours::sundayLetter() : calendar_colours::weekdayLetter();
  else
    colour = look(enabled).text;
  // Up is down in the model: lowering the rectangle there moves the text down here.
  const qreal lowered = drawnSelected ? 0 : 2;
  // The offset is in widget coordinates, with y down: a selected day sits 2 pixels higher than the
  // others, in larger text.
  const QRectF r = widgetRect(controlHeight).translated(1.5, lowered);
  paint::drawCentredText(painter, r, QString::fromStdString(m_cell->Text), drawnSelected ? 13 : 11,
                         colour);
}

} // namespace dvr
