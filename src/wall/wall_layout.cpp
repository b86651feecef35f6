#include "wall/wall_layout.h"

#include "live/split_layout.h"

#include <QRegularExpression>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace dvr::wall {
namespace {

constexpr int kTenTileCells = 10;
constexpr int kTenTileSide = 4;

// Grid line `i` of `n` over `length` pixels from `start`: whole pixels, the last line at the far
// edge, so that the cells between the lines cover every pixel once.
int gridLine(int i, int n, int start, int length) {
  return start + static_cast<int>(static_cast<int64_t>(i) * length / n);
}

// The grid line nearest to `edge`, of the four that `lineOf` gives.
template <typename LineOf> int nearestLine(int edge, LineOf lineOf) {
  int best = 0;
  for (int i = 1; i < kTenTileSide; ++i) {
    if (std::abs(lineOf(i) - edge) < std::abs(lineOf(best) - edge))
      best = i;
  }
  return best;
}

// The 10-tile form as the live window draws it, read off its frames: each tile's edges are
// matched to the nearest tile edges of the live 16-tile layout in the same box, which gives the
// tile's place on a 4 x 4 grid. One arrangement thus serves both windows; only the wall's pixel
// arithmetic differs (the wall tiles its whole rectangle, the live box keeps margins and gaps).
std::array<CellSpan, kTenTileCells> readTenTileSpans() {
  // The box the live layouts were drawn for; any box large enough to keep the tiles apart will do.
  constexpr float kWidth = 726.0f;
  constexpr float kHeight = 510.0f;
  const auto frame = [](int mode, int slot) {
    return split::toTopLeft(split::slotFrame(mode, slot, kWidth, kHeight),
                            static_cast<int>(kHeight));
  };
  const auto left = [&](int column) { return frame(16, column).x; };
  const auto right = [&](int column) {
    const split::Frame f = frame(16, column);
    return f.x + f.width;
  };
  const auto top = [&](int row) { return frame(16, row * kTenTileSide).y; };
  const auto bottom = [&](int row) {
    const split::Frame f = frame(16, row * kTenTileSide);
    return f.y + f.height;
  };
  std::array<CellSpan, kTenTileCells> spans{};
  for (int slot = 0; slot < kTenTileCells; ++slot) {
    const split::Frame f = frame(10, slot);
    const int firstColumn = nearestLine(f.x, left);
    const int lastColumn = nearestLine(f.x + f.width, right);
    const int firstRow = nearestLine(f.y, top);
    const int lastRow = nearestLine(f.y + f.height, bottom);
    spans[static_cast<size_t>(slot)] = {firstRow, firstColumn, lastRow - firstRow + 1,
                                        lastColumn - firstColumn + 1};
  }
  return spans;
}

const std::array<CellSpan, kTenTileCells> &tenTileSpans() {
  static const std::array<CellSpan, kTenTileCells> spans = readTenTileSpans();
  return spans;
}

// The unit on a grid of `n` over [start, start + length) that holds `position` (inside it).
int unitAt(int position, int n, int start, int length) {
  int unit = static_cast<int>(static_cast<int64_t>(position - start) * n / length);
  // The guess can be one unit off where the lines were rounded down; settle it on the lines.
  while (unit > 0 && position < gridLine(unit, n, start, length))
    --unit;
  while (unit < n - 1 && position >= gridLine(unit + 1, n, start, length))
    ++unit;
  return unit;
}

} // namespace

std::optional<WallLayout> WallLayout::grid(int rows, int columns) {
  if (rows < 1 || rows > kMaxSide || columns < 1 || columns > kMaxSide)
    return std::nullopt;
  return WallLayout(rows, columns, false);
}

WallLayout WallLayout::tenTile() { return WallLayout(kTenTileSide, kTenTileSide, true); }

QString WallLayout::name() const {
  if (m_tenTile)
    return QStringLiteral("10");
  return QStringLiteral("%1x%2").arg(m_rows).arg(m_columns);
}

std::optional<WallLayout> WallLayout::fromName(const QString &name) {
  if (name == QLatin1String("10"))
    return tenTile();
  static const QRegularExpression form(QStringLiteral("^([1-8])x([1-8])$"));
  const QRegularExpressionMatch m = form.match(name);
  if (!m.hasMatch())
    return std::nullopt;
  return grid(m.captured(1).toInt(), m.captured(2).toInt());
}

int WallLayout::cellCount() const { return m_tenTile ? kTenTileCells : m_rows * m_columns; }

CellSpan WallLayout::span(int cell) const {
  if (cell < 0 || cell >= cellCount())
    return {0, 0, 0, 0};
  if (m_tenTile)
    return tenTileSpans()[static_cast<size_t>(cell)];
  return {cell / m_columns, cell % m_columns, 1, 1};
}

QRect WallLayout::cellRect(int cell, const QRect &area) const {
  const CellSpan s = span(cell);
  if (s.rowSpan == 0 || area.isEmpty())
    return {};
  const int x0 = gridLine(s.column, m_columns, area.x(), area.width());
  const int x1 = gridLine(s.column + s.columnSpan, m_columns, area.x(), area.width());
  const int y0 = gridLine(s.row, m_rows, area.y(), area.height());
  const int y1 = gridLine(s.row + s.rowSpan, m_rows, area.y(), area.height());
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

int WallLayout::cellAt(const QPoint &point, const QRect &area) const {
  if (area.isEmpty() || !area.contains(point))
    return -1;
  const int column = unitAt(point.x(), m_columns, area.x(), area.width());
  const int row = unitAt(point.y(), m_rows, area.y(), area.height());
  if (!m_tenTile)
    return row * m_columns + column;
  for (int cell = 0; cell < kTenTileCells; ++cell) {
    const CellSpan &s = tenTileSpans()[static_cast<size_t>(cell)];
    if (row >= s.row && row < s.row + s.rowSpan && column >= s.column &&
        column < s.column + s.columnSpan)
      return cell;
  }
  return -1;
}

} // namespace dvr::wall
