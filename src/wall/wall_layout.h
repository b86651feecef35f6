#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace dvr::wall {

inline constexpr int kMaxSide = 8;   // rows and columns of a grid form
inline constexpr int kMaxCells = 64; // cells of the largest form (8 x 8)

// Where a cell lies on its form's unit grid: a grid form's cells are one unit each, the 10-tile
// form's large cells two by two units of its 4 x 4 grid.
struct CellSpan {
  int row = 0;
  int column = 0;
  int rowSpan = 1;
  int columnSpan = 1;
  bool operator==(const CellSpan &) const = default;
};

// A wall's grid form: rows x columns cells (each from 1 to 8), or the live window's 10-tile form
// (eight small cells on the top half, two large ones below). Cells are numbered row by row from
// the top-left; in the 10-tile form cells 0 to 7 are the small ones and 8 and 9 the large ones,
// as in the live window, so that a recorder put on cell 0 shows its channels in the same places.
//
// Cells tile the given rectangle exactly: the grid lines fall on whole pixels and every pixel
// belongs to one cell, so no strip is lost to rounding at the right or bottom edge. Cell widths
// (and heights) differ by one pixel at most. Any separation between cells is the window's to draw.
class WallLayout {
public:
  WallLayout() = default; // 1 x 1

  // A grid form, or nothing when rows or columns lie outside 1..kMaxSide.
  static std::optional<WallLayout> grid(int rows, int columns);
  static WallLayout tenTile();

  // The form's name as files keep it: "3x4" (rows x columns) or "10".
  QString name() const;
  static std::optional<WallLayout> fromName(const QString &name);

  bool isTenTile() const { return m_tenTile; }
  // The unit grid (4 x 4 for the 10-tile form).
  int rows() const { return m_rows; }
  int columns() const { return m_columns; }
  int cellCount() const;

  // An invalid cell gives an empty span.
  CellSpan span(int cell) const;

  // Cell `cell` in `area`; an empty rectangle for an invalid cell.
  QRect cellRect(int cell, const QRect &area) const;

  // The cell that holds `point` in `area`, or -1 when the point lies outside it (or the area is
  // empty).
  int cellAt(const QPoint &point, const QRect &area) const;

  bool operator==(const WallLayout &) const = default;

private:
  WallLayout(int rows, int columns, bool tenTile)
      : m_rows(rows), m_columns(columns), m_tenTile(tenTile) {}

  int m_rows = 1;
  int m_columns = 1;
  bool m_tenTile = false;
};

} // namespace dvr::wall
