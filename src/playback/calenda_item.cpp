#include "playback/calenda_item.h"

#include "playback/calendar_paint.h"

#include <QPainter>

namespace dvr {

QRectF CalendaItem::widgetRect(qreal controlHeight) const {
  return paint::toWidget(m_cell->ItemRect, controlHeight);
}

void CalendaItem::drawBG(QPainter &painter, bool enabled, qreal controlHeight) const {
  if (m_cell->IsDayItem || !enabled)
    return;
  QColor fill;
  if (m_cell->Selected)
    fill = QColor::fromRgbF(0.6f, 0.6f, 0.9f, 0.9f);
  else if (m_cell->Highlight)
    fill = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.8f);
  else
    return;
  paint::fillRoundedRect(painter, widgetRect(controlHeight), 5, fill);
}

void CalendaItem::drawItem(QPainter &painter, bool enabled, qreal controlHeight) const {
  const bool drawnSelected = enabled && m_cell->Selected;
  QColor colour;
  if (m_cell->IsDayItem)
    colour = m_cell->IsSunday ? QColor(Qt::red) : QColor::fromRgbF(0.4f, 0.4f, 0.4f);
  else
    colour = drawnSelected ? QColor(Qt::blue) : QColor(Qt::white);
  // Up is down in the model: lowering the rectangle there moves the text down here.
  const qreal lowered = drawnSelected ? 0 : 2;
  const QRectF r = widgetRect(controlHeight).translated(1.5, lowered);
  paint::drawCentredText(painter, r, QString::fromStdString(m_cell->Text), drawnSelected ? 13 : 11,
                         colour);
}

} // namespace dvr
