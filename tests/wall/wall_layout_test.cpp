/*
 * Checks how a wall form divides a rectangle into cells. cellRect() gives the pixels of a cell and
 * cellAt() finds the cell under a point; the main test paints the rectangles into a map of pixels
 * and holds cellAt() against it, so the two must agree everywhere. The tests after it pin down
 * exact rectangles, the ten-tile form, the limits on rows and columns, the names that forms are
 * saved under, and the answers for invalid input.
 */
#include "wall/wall_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dvr::wall {
namespace {

std::vector<WallLayout> sampleForms() {
  std::vector<WallLayout> forms;
  // Squares, uneven grids and single strips. The strips of eight are the hardest for small areas:
  // 8 columns do not fit into 5 pixels.
  for (const auto &[rows, columns] : std::vector<std::pair<int, int>>{
           {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {8, 8}, {2, 3}, {3, 4}, {3, 5}, {1, 8}, {8, 1}})
    forms.push_back(*WallLayout::grid(rows, columns));
  forms.push_back(WallLayout::tenTile());
  return forms;
}

// Screens and windows of awkward sizes: odd, prime, smaller than some forms' grids, off origin.
const QRect kAreas[] = {QRect(1920, 0, 1920, 1080), QRect(7, 13, 997, 601),
                        QRect(-40, -30, 123, 77), QRect(0, 0, 5, 3)};

// Which cell covers each pixel of `area`, from the cell rectangles alone; -2 where two overlap.
std::vector<int> owners(const WallLayout &form, const QRect &area) {
  // One entry per pixel, row by row from the area's own corner, with -1 for a pixel not yet
  // covered. In QRect(7, 13, 997, 601) the pixel (8, 14) is entry 1 * 997 + 1 = 998.
  std::vector<int> owner(static_cast<size_t>(area.width()) * static_cast<size_t>(area.height()),
                         -1);
  for (int cell = 0; cell < form.cellCount(); ++cell) {
    const QRect r = form.cellRect(cell, area);
    // Counts up to top + height, since QRect's bottom() is the last row inside and not the one
    // after it. An empty cell runs no step.
    for (int y = r.top(); y < r.top() + r.height(); ++y) {
      for (int x = r.left(); x < r.left() + r.width(); ++x) {
        int &o = owner[static_cast<size_t>(y - area.y()) * static_cast<size_t>(area.width()) +
                       static_cast<size_t>(x - area.x())];
        // The first cell to claim a pixel finds -1 and puts its number there. A second one finds
        // that number and writes -2, which stays however many more follow.
        o = o == -1 ? cell : -2;
      }
    }
  }
  return owner;
}

TEST(WallLayout, EveryFormTilesItsRectangleExactlyAndThePointLookupAgrees) {
  for (const WallLayout &form : sampleForms()) {
    for (const QRect &area : kAreas) {
      SCOPED_TRACE(form.name().toStdString() + " in " + std::to_string(area.width()) + "x" +
                   std::to_string(area.height()));
      // Empty cells are allowed because the 5 x 3 area cannot give each of eight columns a pixel.
      for (int cell = 0; cell < form.cellCount(); ++cell)
        EXPECT_TRUE(area.contains(form.cellRect(cell, area)) || form.cellRect(cell, area).isEmpty())
            << "cell " << cell << " reaches out of the area";
      const std::vector<int> owner = owners(form, area);
      EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0) << "pixels no cell covers";
      EXPECT_EQ(std::count(owner.begin(), owner.end(), -2), 0) << "pixels two cells cover";
      // Every pixel of the area, and a ring just outside it.
      for (int y = area.top() - 1; y <= area.bottom() + 1; ++y) {
        // Starts one pixel before the area and ends one after it, where cellAt() must answer -1.
        for (int x = area.left() - 1; x <= area.right() + 1; ++x) {
          const int expected =
              area.contains(x, y)
                  ? owner[static_cast<size_t>(y - area.y()) * static_cast<size_t>(area.width()) +
                          static_cast<size_t>(x - area.x())]
                  : -1;
          const int found = form.cellAt(QPoint(x, y), area);
          // Compared by hand and ended at the first mismatch: the largest area alone has over two
          // million pixels for each form, and one wrong edge would otherwise report thousands of
          // failures.
          if (found != expected) {
            ADD_FAILURE() << "cellAt(" << x << ", " << y << ") = " << found << ", expected "
                          << expected;
            return;
          }
        }
      }
    }
  }
}

// Cells of a grid differ by one pixel at most: the remainder is spread, not heaped on the last.
TEST(WallLayout, GridCellsDifferByOnePixelAtMost) {
  for (const WallLayout &form : sampleForms()) {
    // The two large tiles span 2 x 2 units, so its cells differ in size by design.
    if (form.isTenTile())
      continue;
    for (const QRect &area : kAreas) {
      // The smallest sizes start at the whole area and the largest at 0, so the first cell
      // replaces them. For 997 pixels over 3 columns the widths may be 332 and 333 only.
      int minWidth = area.width(), maxWidth = 0, minHeight = area.height(), maxHeight = 0;
      for (int cell = 0; cell < form.cellCount(); ++cell) {
        const QRect r = form.cellRect(cell, area);
        minWidth = std::min(minWidth, r.width());
        maxWidth = std::max(maxWidth, r.width());
        minHeight = std::min(minHeight, r.height());
        maxHeight = std::max(maxHeight, r.height());
      }
      EXPECT_LE(maxWidth - minWidth, 1) << form.name().toStdString();
      EXPECT_LE(maxHeight - minHeight, 1) << form.name().toStdString();
    }
  }
}

TEST(WallLayout, GridCellsRunRowByRowFromTheTopLeft) {
  const WallLayout form = *WallLayout::grid(2, 3);
  const QRect area(0, 0, 300, 200);
  const QRect expected[] = {QRect(0, 0, 100, 100),     QRect(100, 0, 100, 100),
                            QRect(200, 0, 100, 100),   QRect(0, 100, 100, 100),
                            QRect(100, 100, 100, 100), QRect(200, 100, 100, 100)};
  for (int cell = 0; cell < 6; ++cell)
    EXPECT_EQ(form.cellRect(cell, area), expected[cell]) << cell;
  // 1001 pixels over 4 columns: 250, 250, 250, 251, with the last one ending at the edge.
  const WallLayout four = *WallLayout::grid(1, 4);
  // Left edges fall at 1001 * column / 4 rounded down, so at 0, 250, 500 and 750. The pixel left
  // over ends up in the last column.
  EXPECT_EQ(four.cellRect(0, QRect(0, 0, 1001, 10)), QRect(0, 0, 250, 10));
  EXPECT_EQ(four.cellRect(3, QRect(0, 0, 1001, 10)), QRect(750, 0, 251, 10));
}

// The live window's 10-tile arrangement: eight small tiles on the top half, cells 0-7 row by
// row, and the two large ones below, cell 8 on the left.
TEST(WallLayout, TenTileFormIsTheLiveWindowsArrangement) {
  const WallLayout ten = WallLayout::tenTile();
  // Ten cells on a grid of 4 x 4 units: rows() and columns() count the units, not the tiles, so
  // their product is not the cell count here.
  EXPECT_EQ(ten.cellCount(), 10);
  EXPECT_EQ(ten.rows(), 4);
  EXPECT_EQ(ten.columns(), 4);
  for (int cell = 0; cell < 8; ++cell)
    EXPECT_EQ(ten.span(cell), (CellSpan{cell / 4, cell % 4, 1, 1})) << cell;
  // Row, column, then the rows and columns covered: cell 8 takes the left half of the two lower
  // rows, cell 9 the right half.
  EXPECT_EQ(ten.span(8), (CellSpan{2, 0, 2, 2}));
  EXPECT_EQ(ten.span(9), (CellSpan{2, 2, 2, 2}));

  const QRect area(0, 0, 800, 600);
  EXPECT_EQ(ten.cellRect(0, area), QRect(0, 0, 200, 150));
  EXPECT_EQ(ten.cellRect(7, area), QRect(600, 150, 200, 150));
  EXPECT_EQ(ten.cellRect(8, area), QRect(0, 300, 400, 300));
  EXPECT_EQ(ten.cellRect(9, area), QRect(400, 300, 400, 300));
  // Points on both sides of the inner edges: x = 399 is the last column of cell 8 and 400 the
  // first of cell 9. One pixel above cell 9 lies row 1, column 2 of the small tiles, cell 1 * 4 +
  // 2 = 6.
  EXPECT_EQ(ten.cellAt(QPoint(399, 599), area), 8);
  EXPECT_EQ(ten.cellAt(QPoint(400, 300), area), 9);
  EXPECT_EQ(ten.cellAt(QPoint(400, 299), area), 6);
}

TEST(WallLayout, FormsOutsideOneToEightAreRefused) {
  for (const auto &[rows, columns] :
       std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {9, 1}, {1, 9}, {-1, 4}, {4, 100}})
    EXPECT_FALSE(WallLayout::grid(rows, columns).has_value()) << rows << "x" << columns;
  for (int rows = 1; rows <= kMaxSide; ++rows) {
    for (int columns = 1; columns <= kMaxSide; ++columns) {
      const auto form = WallLayout::grid(rows, columns);
      ASSERT_TRUE(form.has_value());
      EXPECT_EQ(form->cellCount(), rows * columns);
      // Ties the two limits together: kMaxCells must hold the largest grid, or raising kMaxSide
      // alone fails here.
      EXPECT_LE(form->cellCount(), kMaxCells);
    }
  }
}

TEST(WallLayout, NamesReadBackAndStrangeNamesAreRefused) {
  for (int rows = 1; rows <= kMaxSide; ++rows) {
    for (int columns = 1; columns <= kMaxSide; ++columns) {
      const WallLayout form = *WallLayout::grid(rows, columns);
      // fromName() gives an optional, and an empty one equals no form, so a name it refuses fails
      // here too.
      EXPECT_EQ(WallLayout::fromName(form.name()), form) << form.name().toStdString();
    }
  }
  EXPECT_EQ(WallLayout::grid(3, 4)->name(), "3x4");
  EXPECT_EQ(WallLayout::tenTile().name(), "10");
  EXPECT_EQ(WallLayout::fromName("10"), WallLayout::tenTile());
  // Only the exact text that name() writes is read: no blanks, signs, leading zeros or capital X.
  // "10" is the ten-tile form, but "10x1" is a grid with too many rows.
  for (const char *bad : {"", "0x1", "9x1", "1x9", "3X3", " 3x3", "3x3 ", "3x", "x3", "10x1", "16",
                          "4", "+3x3", "03x3", "3x4x5", "-1x2"})
    EXPECT_FALSE(WallLayout::fromName(bad).has_value()) << '"' << bad << '"';
}

TEST(WallLayout, InvalidCellsAndEmptyAreasGiveNothing) {
  const WallLayout form = *WallLayout::grid(3, 3);
  const QRect area(0, 0, 300, 300);
  EXPECT_TRUE(form.cellRect(-1, area).isEmpty());
  EXPECT_TRUE(form.cellRect(9, area).isEmpty());
  // A cell out of range spans no rows and no columns, so it cannot be mistaken for the 1 x 1 cell
  // at the top left.
  EXPECT_EQ(form.span(9), (CellSpan{0, 0, 0, 0}));
  EXPECT_TRUE(form.cellRect(0, QRect()).isEmpty());
  EXPECT_EQ(form.cellAt(QPoint(0, 0), QRect()), -1);
  // The area's last column is 299, so x = 300 is the first point outside it.
  EXPECT_EQ(form.cellAt(QPoint(300, 10), area), -1);
  EXPECT_EQ(form.cellAt(QPoint(10, -1), area), -1);
  // A default-made layout is already a valid form with one cell.
  EXPECT_EQ(WallLayout(), *WallLayout::grid(1, 1));
}

} // namespace
} // namespace dvr::wall
