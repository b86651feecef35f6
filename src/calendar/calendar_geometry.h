#pragma once

// Where the month calendar puts its parts for a control of a given size. Rectangles are
// (x, y, width, height) with the origin at the bottom-left corner and y growing upward; a view
// that draws top-down turns them over with rectWin2Mac (the flip is its own inverse).
namespace dvr::calendar {

inline constexpr float _monthHeight = 25; // top margin of the content area
inline constexpr float _buttonSize = 15;  // side of the two month buttons
inline constexpr int _cols = 7;
inline constexpr int _rows = 7; // the weekday row counts as a row

struct RectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const RectF &) const = default;
};

struct PointF {
  float x = 0;
  float y = 0;
};

// A grid cell: row counted from the bottom (6 = weekday row), column 0 = Sunday.
struct GridIndex {
  int row = -1;
  int col = -1;
  bool operator==(const GridIndex &) const = default;
  bool valid() const { return row >= 0 && row < _rows && col >= 0 && col < _cols; }
};

class CalendarGeometry {
public:
  CalendarGeometry(float width, float height) : m_width(width), m_height(height) {}

  float width() const { return m_width; }
  float height() const { return m_height; }

  RectF getContentRect() const;       // K: the rounded grey area
  RectF getItemRect() const;          // I: the 7 x 7 grid
  RectF getMonthRect() const;         // M: the white band with the title
  RectF getBackButtonRect() const;    // previous month
  RectF getForwardButtonRect() const; // next month
  RectF cellRect(int row, int col) const;
  // The grid cell under a point; the row or column may fall outside 0..6 (invalid index) for
  // a point off the grid, and both are -1 when the grid has no area.
  GridIndex FindIndexByPoint(PointF point) const;

  // Turns a rectangle measured from the top-left into bottom-left form (and back).
  static RectF rectWin2Mac(RectF rect, float height);
  // Edges in x are inside, edges in y are not.
  static bool isInRect(RectF rect, PointF point);

private:
  float m_width;
  float m_height;
};

} // namespace dvr::calendar
