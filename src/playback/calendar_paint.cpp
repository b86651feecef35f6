/*
 * Turns the calendar model's rectangles into Qt ones and paints rounded boxes and text into them,
 * keeping no state of its own between calls.
 */
#include "playback/calendar_paint.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace dvr::paint {

QRectF toWidget(calendar::RectF rect, qreal controlHeight) {
  const calendar::RectF flipped =
      calendar::CalendarGeometry::rectWin2Mac(rect, static_cast<float>(controlHeight));
  return {flipped.x, flipped.y, flipped.width, flipped.height};
}

void fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, colour);
}

void drawCentredText(QPainter &painter, const QRectF &rect, const QString &text, int pixelSize,
                     const QColor &colour) {
  QFont font(QStringLiteral("Helvetica"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  // Font and pen stay set on the painter after the call; a caller that needs its former ones saves
  // and restores them around it.
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, text);
}

} // namespace dvr::paint
