// Drawing of the month calendar: the grey content area, the white month band with its title and
// buttons, and the cells.
#include "playback/calenda_ctrl.h"

#include "playback/calendar_colours.h"
#include "playback/calendar_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace dvr {

void CalendaCtrl::paintEvent(QPaintEvent *event) {
  QFrame::paintEvent(event);
  m_model.layout(geometry()); // a widget resized while hidden gets its resize event late
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  drawBG(painter);
  drawItem(painter);
}

void CalendaCtrl::drawBG(QPainter &painter) {
  const calendar::CalendarGeometry g = geometry();
  const qreal h = height();
  paint::fillRoundedRect(painter, paint::toWidget(g.getContentRect(), h), 5,
                         calendar_colours::content());
  paint::fillRoundedRect(painter, paint::toWidget(g.getMonthRect(), h), 10,
                         calendar_colours::monthBand());
  for (const CalendaItem &item : m_items)
    item.drawBG(painter, m_enabled, h);
}

void CalendaCtrl::drawItem(QPainter &painter) {
  const calendar::CalendarGeometry g = geometry();
  const qreal h = height();
  if (m_model.hasMonth()) {
    const calendar::RectF m = g.getMonthRect();
    const calendar::RectF title{m.x, m.y + (m.height - 12) / 2 + 2, m.width, 12};
    paint::drawCentredText(
        painter, paint::toWidget(title, h),
        QString::asprintf("%04d.%02d", m_model.getSelectedYear(), m_model.getSelectedMonth()), 12,
        Qt::black);
  }
  drawButton(painter, true);
  drawButton(painter, false);
  for (const CalendaItem &item : m_items)
    item.drawItem(painter, m_enabled, h);
}

void CalendaCtrl::drawButton(QPainter &painter, bool back) {
  const calendar::CalendarGeometry g = geometry();
  const qreal h = height();
  const calendar::RectF r = back ? g.getBackButtonRect() : g.getForwardButtonRect();
  const bool held = (back ? m_backButtonDown : m_forwardButtonDown) && m_enabled;
  paint::fillRoundedRect(painter, paint::toWidget(r, h), 10,
                         held ? QColor::fromRgbF(0.2f, 0.2f, 1.0f, 0.8f)
                              : QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.7f));

  // A white arrow pointing away from the title, computed with y up and flipped point by point.
  const qreal cx = r.x + r.width / 2;
  const qreal cy = r.y + r.height / 2;
  const qreal s = back ? 3 : -3;
  const qreal e = back ? 1 : -1;
  const auto at = [h](qreal x, qreal y) { return QPointF(x, h - y); };
  QPainterPath arrow;
  arrow.moveTo(at(cx - e - s, cy));
  arrow.lineTo(at(cx - e + s, cy + 1.414 * s));
  arrow.lineTo(at(cx - e + s, cy - 1.414 * s));
  arrow.closeSubpath();
  painter.fillPath(arrow, Qt::white);
}

} // namespace dvr
