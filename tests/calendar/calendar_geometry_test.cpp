#include "calendar/calendar_geometry.h"

#include <gtest/gtest.h>

namespace dvr::calendar {
namespace {

void expectRect(RectF actual, RectF expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.width, expected.width);
  EXPECT_FLOAT_EQ(actual.height, expected.height);
}

// The areas of the control at two sizes, origin bottom-left.
TEST(CalendarGeometry, AreasAtTwoSizes) {
  struct Case {
    float w, h;
    RectF content, grid, month, back, forward, topLeftCell;
  };
  const Case cases[] = {
      {200,
       300,
       {10, 45, 180, 230},
       {15, 50, 170, 195},
       {30, 250, 140, 20},
       {33, 252.5f, 15, 15},
       {152, 252.5f, 15, 15},
       {15, 50 + 6 * 195.f / 7, 170.f / 7, 195.f / 7}},
      {350,
       420,
       {10, 45, 330, 350},
       {15, 50, 320, 315},
       {30, 370, 290, 20},
       {33, 372.5f, 15, 15},
       {302, 372.5f, 15, 15},
       {15, 320, 320.f / 7, 45}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const CalendarGeometry g(c.w, c.h);
    expectRect(g.getContentRect(), c.content);
    expectRect(g.getItemRect(), c.grid);
    expectRect(g.getMonthRect(), c.month);
    expectRect(g.getBackButtonRect(), c.back);
    expectRect(g.getForwardButtonRect(), c.forward);
    expectRect(g.cellRect(6, 0), c.topLeftCell);
    expectRect(g.cellRect(0, 6),
               {c.grid.x + 6 * c.grid.width / 7, c.grid.y, c.grid.width / 7, c.grid.height / 7});
  }
}

TEST(CalendarGeometry, FlipBetweenTopLeftAndBottomLeft) {
  const RectF topDown{10, 25, 180, 230};
  expectRect(CalendarGeometry::rectWin2Mac(topDown, 300), {10, 45, 180, 230});
  expectRect(CalendarGeometry::rectWin2Mac(CalendarGeometry::rectWin2Mac(topDown, 300), 300),
             topDown);
}

TEST(CalendarGeometry, InsideIncludesTheEdgesInXOnly) {
  const RectF r{10, 20, 30, 40};
  struct Case {
    PointF p;
    bool inside;
  };
  const Case cases[] = {
      {{10, 30}, true},    {{40, 30}, true},     {{25, 20}, false},   {{25, 60}, false},
      {{9.9f, 30}, false}, {{40.1f, 30}, false}, {{25, 20.1f}, true}, {{25, 59.9f}, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CalendarGeometry::isInRect(r, c.p), c.inside) << c.p.x << ", " << c.p.y;
}

TEST(CalendarGeometry, PointsToGridCells) {
  const CalendarGeometry g(200, 300); // grid (15, 50, 170, 195): cells 24.29 x 27.86
  struct Case {
    PointF p;
    GridIndex index;
  };
  const Case cases[] = {
      {{15.5f, 50.5f}, {0, 0}}, // bottom-left cell
      {{184, 244}, {6, 6}},     // top-right cell: Saturday's letter
      {{16, 230}, {6, 0}},      // Sunday's letter
      {{40, 78.5f}, {1, 1}},    // just above the first row line
      {{39, 77.5f}, {0, 0}},    // just below it and left of the column line
  };
  for (const Case &c : cases) {
    EXPECT_EQ(g.FindIndexByPoint(c.p), c.index) << c.p.x << ", " << c.p.y;
    EXPECT_TRUE(g.FindIndexByPoint(c.p).valid());
  }
  // On the right edge, which counts as inside the grid, the column is 7: no cell.
  EXPECT_FALSE(g.FindIndexByPoint({186, 100}).valid());
  // A control too small for a grid has no cells at all.
  EXPECT_FALSE(CalendarGeometry(30, 90).FindIndexByPoint({15, 50}).valid());
}

} // namespace
} // namespace dvr::calendar
