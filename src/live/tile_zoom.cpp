/*
 * Keeps the shown part of the picture as a square in picture fractions whose side is 1 / m_factor.
 * The wheel resizes that square and then moves it, a pan only moves it, and both finish in
 * place(), which holds it inside the picture.
 */
#include "live/tile_zoom.h"

#include <algorithm>
#include <cmath>

namespace dvr {

QPointF TileZoom::pictureAt(QPointF tilePoint) const {
  return {m_view.x() + tilePoint.x() * m_view.width(),
          m_view.y() + tilePoint.y() * m_view.height()};
}

void TileZoom::wheel(QPointF tilePoint, double notches) {
  if (!std::isfinite(notches) || !std::isfinite(tilePoint.x()) || !std::isfinite(tilePoint.y())) {
    return;
  }
  const QPointF at(std::clamp(tilePoint.x(), 0.0, 1.0), std::clamp(tilePoint.y(), 0.0, 1.0));
  const QPointF anchor = pictureAt(at);
  m_factor = std::clamp(m_factor * std::pow(kNotchFactor, notches), 1.0, kMaxFactor);
  if (m_factor < 1.001) {
    m_factor = 1; // back out: whole again despite rounding
  }
  const double side = 1 / m_factor;
  m_view.setSize({side, side});
  // Solves pictureAt(at) == anchor for the new corner: one notch in from the whole picture at x
  // 0.75 gives side 0.8 and corner 0.75 - 0.75 * 0.8 = 0.15.
  place({anchor.x() - at.x() * side, anchor.y() - at.y() * side});
}

void TileZoom::pan(QPointF tileDelta) {
  if (!std::isfinite(tileDelta.x()) || !std::isfinite(tileDelta.y())) {
    return;
  }
  place(
      {m_view.x() - tileDelta.x() * m_view.width(), m_view.y() - tileDelta.y() * m_view.height()});
}

void TileZoom::reset() {
  m_factor = 1;
  m_view = QRectF(0, 0, 1, 1);
}

void TileZoom::place(QPointF topLeft) {
  const double side = m_view.width();
  m_view.moveTopLeft(
      {std::clamp(topLeft.x(), 0.0, 1 - side), std::clamp(topLeft.y(), 0.0, 1 - side)});
}

} // namespace dvr
