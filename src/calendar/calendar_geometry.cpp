/*
 * Works out the calendar's rectangles from the control's width and height on each call, with
 * nothing stored in between. Each part builds on an outer one: the content area gives the grid,
 * the space the grid leaves above it gives the title band, and the band holds the two buttons.
 */
#include "calendar/calendar_geometry.h"

#include <cmath>

namespace dvr::calendar {

RectF CalendarGeometry::rectWin2Mac(RectF rect, float height) {
  rect.y = height - rect.y - rect.height;
  return rect;
}

bool CalendarGeometry::isInRect(RectF rect, PointF p) {
  return rect.x <= p.x && p.x <= rect.x + rect.width && rect.y < p.y && p.y < rect.y + rect.height;
}

RectF CalendarGeometry::getContentRect() const {
  // At height 200 the top-down y of 25 becomes 200 - 25 - 130 = 45, so 25 stay free above the area
  // and 45 below.
  return rectWin2Mac({10, _monthHeight, m_width - 20, m_height - 70}, m_height);
}

RectF CalendarGeometry::getItemRect() const {
  const RectF k = getContentRect();
  return {k.x + 5, k.y + 5, k.width - 10, k.height - 35};
}

RectF CalendarGeometry::getMonthRect() const {
  const RectF k = getContentRect();
  const RectF i = getItemRect();
  const float top = i.y + i.height;
  // The grid leaves 30 of the content height above it, so the band is 20 high with 5 free below
  // and above.
  return {i.x + 15, top + 5, i.width - 30, (k.y + k.height) - top - 10};
}

RectF CalendarGeometry::getBackButtonRect() const {
  const RectF m = getMonthRect();
  return {m.x + 3, m.y + (m.height - _buttonSize) / 2, _buttonSize, _buttonSize};
}

RectF CalendarGeometry::getForwardButtonRect() const {
  const RectF m = getMonthRect();
  return {m.x + m.width - _buttonSize - 3, m.y + (m.height - _buttonSize) / 2, _buttonSize,
          _buttonSize};
}

RectF CalendarGeometry::cellRect(int row, int col) const {
  const RectF i = getItemRect();
  const float cw = i.width / _cols;
  const float ch = i.height / _rows;
  return {i.x + static_cast<float>(col) * cw, i.y + static_cast<float>(row) * ch, cw, ch};
}

GridIndex CalendarGeometry::FindIndexByPoint(PointF p) const {
  const RectF i = getItemRect();
  const float cw = i.width / _cols;
  const float ch = i.height / _rows;
  // Negated comparisons also catch NaN, along with zero and negative cell sizes.
  if (!(cw > 0) || !(ch > 0))
    return {};
  // Truncation toward zero, as the grid's own arithmetic; callers only ask inside the grid.
  const float row = std::trunc((p.y - i.y) / ch);
  const float col = std::trunc((p.x - i.x) / cw);
  // A far-off point gives no cell rather than a float too large for an int.
  if (!std::isfinite(row) || !std::isfinite(col) || std::fabs(row) > 1000 || std::fabs(col) > 1000)
    return {};
  return {static_cast<int>(row), static_cast<int>(col)};
}

} // namespace dvr::calendar
