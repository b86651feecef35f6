#pragma once

#include "calendar/calendar_geometry.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing helpers shared by the calendar and its cells.
namespace dvr::paint {

// A rectangle of the model (origin bottom-left) in widget coordinates (origin top-left).
QRectF toWidget(calendar::RectF rect, qreal controlHeight);
void fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour);
// Text in a sans font of `pixelSize`, centred across the rectangle and starting at its top.
void drawCentredText(QPainter &painter, const QRectF &rect, const QString &text, int pixelSize,
                     const QColor &colour);

} // namespace dvr::paint
