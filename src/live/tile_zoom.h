#pragma once

#include <QPointF>
#include <QRectF>

namespace dvr {

// A tile's digital zoom: which part of the picture the tile shows, in fractions of the picture
// (the whole picture is 0,0 1x1). The wheel zooms around the pointer, from 1x up to 8x; dragging
// pans; the shown part never leaves the picture.
class TileZoom {
public:
  static constexpr double kMaxFactor = 8;
  static constexpr double kNotchFactor = 1.25; // one wheel notch (120 units of angle)

  double factor() const { return m_factor; }
  bool zoomed() const { return m_factor > 1; }
  QRectF view() const { return m_view; }

  // The picture point (fractions) shown at `tilePoint` (fractions of the tile).
  QPointF pictureAt(QPointF tilePoint) const;
  // Zooms by `notches` notches (negative: out), keeping the picture point at `tilePoint` under it
  // as far as the picture's edges allow (zooming in always can).
  void wheel(QPointF tilePoint, double notches);
  // The picture follows a drag of `tileDelta` (fractions of the tile).
  void pan(QPointF tileDelta);
  void reset();

private:
  void place(QPointF topLeft);

  double m_factor = 1;
  QRectF m_view{0, 0, 1, 1};
};

} // namespace dvr
