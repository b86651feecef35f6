// The month calendar drawn offscreen: cell backgrounds, letters and buttons where the geometry
// puts them, checked on the pixels of the rendered image.

#include "playback/calendar_test_support.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

// Names the size in a failing case.
inline void PrintTo(const QSize &size, std::ostream *os) {
  *os << size.width() << "x" << size.height();
}

namespace dvr::test {
namespace {

// `top` drawn over an opaque `bottom`.
QColor over(QColor top, QColor bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

::testing::AssertionResult near(QColor actual, QColor expected) {
  const int d = std::max({std::abs(actual.red() - expected.red()),
                          std::abs(actual.green() - expected.green()),
                          std::abs(actual.blue() - expected.blue())});
  if (d <= 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << actual.name().toStdString() << ", expected " << expected.name().toStdString();
}

// The backgrounds the calendar paints, over a white page.
const QColor kContent = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
const QColor kRecorded = QColor::fromRgbF(0.35f, 0.35f, 0.35f);
const QColor kSelected = over(QColor::fromRgbF(0.6f, 0.6f, 0.9f, 0.9f), kContent);
const QColor kButtonHeld = over(QColor::fromRgbF(0.2f, 0.2f, 1.0f, 0.8f), Qt::white);
const QColor kButton = over(QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.7f), Qt::white);

// The control's own drawing on a white page (no window background).
QImage render(CalendaCtrl &cal) {
  QImage image(cal.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  cal.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// A point low in the cell, below its text and clear of the rounded corners.
QPoint backgroundPoint(calendar::RectF cell, int controlHeight) {
  const QRectF r = widgetRect(cell, controlHeight);
  return {static_cast<int>(r.center().x()), static_cast<int>(r.bottom() - 3)};
}

int countPixels(const QImage &image, const QRectF &area, bool (*match)(QColor)) {
  int n = 0;
  const QRect r = area.toAlignedRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += match(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

bool isRed(QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
bool isWhite(QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }
// The picked day's navy (0, 0, 0.5), the dark grey (0.2) of days without recordings on the light
// grey, and the white of recorded days on their dark grey, where a glyph covers most of a pixel.
bool isNavyText(QColor c) {
  return c.blue() >= 110 && c.blue() <= 150 && c.red() < 40 && c.green() < 40;
}
bool isGrey(QColor c) {
  return std::abs(c.red() - c.green()) < 6 && std::abs(c.green() - c.blue()) < 6;
}
bool isDarkGreyText(QColor c) { return isGrey(c) && c.red() >= 45 && c.red() < 110; }
bool isLightText(QColor c) { return isGrey(c) && c.red() > 180; }
bool isDark(QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }
// The weekday letters' (0.4, 0.4, 0.4), or a grey between it and the cell's light grey where the
// glyph covers most of a pixel: a thin font (the one "Helvetica" names varies with the fonts
// installed) covers no pixel whole at the small size.
bool isGreyText(QColor c) {
  return c.red() >= 96 && c.red() <= 160 && std::abs(c.red() - c.green()) < 6 &&
         std::abs(c.green() - c.blue()) < 6;
}

class CalendarDrawing : public CalendarFixture, public ::testing::WithParamInterface<QSize> {
protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    cal.resize(GetParam());
    // March 2024: days 1, 5 and 31 recorded, day 12 picked.
    connectAndAnswer((1u << 0) | (1u << 4) | (1u << 30));
    click(dayCentre(12));
  }
  // What each of the 42 day cells must show.
  QColor expectedBackground(int element) const {
    const int day = cal.model().item(element).DayOfMonth;
    if (day == 12)
      return kSelected;
    if (day == 1 || day == 5 || day == 31)
      return kRecorded;
    return kContent;
  }
};

TEST_P(CalendarDrawing, CellsMarksAndSelectionWhereTheGeometryPutsThem) {
  const QImage image = render(cal);
  const calendar::CalendarGeometry g = cal.geometry();
  for (int element = 0; element < calendar::kCellCount; ++element) {
    const QPoint p = backgroundPoint(g.cellRect(element / 7, element % 7), cal.height());
    const QColor expected = element < calendar::kDayCellCount ? expectedBackground(element)
                                                              : kContent; // weekday letters
    EXPECT_TRUE(near(image.pixelColor(p), expected))
        << "element " << element << " (day " << cal.model().item(element).DayOfMonth << ") at "
        << p.x() << "," << p.y();
  }
}

TEST_P(CalendarDrawing, LettersDayNumbersTitleAndButtons) {
  const QImage image = render(cal);
  const calendar::CalendarGeometry g = cal.geometry();
  const int h = cal.height();
  EXPECT_GT(countPixels(image, widgetRect(g.cellRect(6, 0), h), isRed), 3) << "S of Sunday in red";
  EXPECT_EQ(countPixels(image, widgetRect(g.cellRect(6, 1), h), isRed), 0) << "M is not red";
  EXPECT_GT(countPixels(image, widgetRect(g.cellRect(6, 1), h), isGreyText), 0) << "M in grey";
  const auto cellOfDay = [&](int day) {
    const int e = cal.model().FindItemByDay(day);
    return widgetRect(g.cellRect(e / 7, e % 7), h);
  };
  EXPECT_GT(countPixels(image, cellOfDay(13), isDarkGreyText), 3) << "plain days in dark grey";
  // Inside the fill's rounded corners, where the grey around the cell would count as light.
  EXPECT_GT(countPixels(image, cellOfDay(5).adjusted(3, 3, -3, -3), isLightText), 3)
      << "recorded days in white";
  EXPECT_GT(countPixels(image, cellOfDay(12), isNavyText), 3) << "the picked day in navy";
  EXPECT_EQ(countPixels(image, cellOfDay(13), isNavyText), 0);
  const calendar::RectF m = g.getMonthRect();
  EXPECT_GT(countPixels(image, widgetRect({m.x + 20, m.y, m.width - 40, m.height}, h), isDark), 10)
      << "the title between the buttons";

  // The buttons: grey, a white arrow pointing left for back and right for forward.
  for (const bool back : {true, false}) {
    const QRectF r = widgetRect(back ? g.getBackButtonRect() : g.getForwardButtonRect(), h);
    const QPointF c = r.center();
    const double away = back ? 3.5 : -3.5; // past the arrow's base
    EXPECT_TRUE(near(image.pixelColor(QPointF(c.x(), c.y() + 5).toPoint()), kButton));
    EXPECT_TRUE(isWhite(image.pixelColor(static_cast<int>(c.x()), static_cast<int>(c.y()))))
        << (back ? "back" : "forward") << " arrow";
    EXPECT_FALSE(isWhite(
        image.pixelColor(static_cast<int>(std::floor(c.x() + away)), static_cast<int>(c.y()))))
        << (back ? "back" : "forward") << " arrow's base side";
    EXPECT_TRUE(isWhite(image.pixelColor(static_cast<int>(std::floor(c.x() - away * 0.6)),
                                         static_cast<int>(c.y()))))
        << (back ? "back" : "forward") << " arrow's tip side";
  }
}

TEST_P(CalendarDrawing, AHeldButtonIsBlueOnlyWhileEnabled) {
  const calendar::CalendarGeometry g = cal.geometry();
  const QRectF back = widgetRect(g.getBackButtonRect(), cal.height());
  const QPoint below = QPointF(back.center().x(), back.center().y() + 5).toPoint();
  QTest::mousePress(&cal, Qt::LeftButton, {}, back.center().toPoint());
  EXPECT_TRUE(near(render(cal).pixelColor(below), kButtonHeld));
  cal.setEnabled(false);
  EXPECT_TRUE(near(render(cal).pixelColor(below), kButton));
  QTest::mouseRelease(&cal, Qt::LeftButton, {}, back.center().toPoint());
}

TEST_P(CalendarDrawing, DisabledShowsNoBackgroundsAndNoPickedColour) {
  cal.setEnabled(false);
  const QImage image = render(cal);
  const calendar::CalendarGeometry g = cal.geometry();
  for (int element = 0; element < calendar::kCellCount; ++element) {
    const QPoint p = backgroundPoint(g.cellRect(element / 7, element % 7), cal.height());
    EXPECT_TRUE(near(image.pixelColor(p), kContent)) << "element " << element;
  }
  const int e = cal.model().FindItemByDay(12);
  EXPECT_EQ(countPixels(image, widgetRect(g.cellRect(e / 7, e % 7), cal.height()), isNavyText), 0);
  EXPECT_GT(countPixels(image, widgetRect(g.cellRect(e / 7, e % 7), cal.height()), isDarkGreyText),
            3);
}

INSTANTIATE_TEST_SUITE_P(TwoSizes, CalendarDrawing,
                         ::testing::Values(QSize(210, 280), QSize(330, 440)), [](const auto &info) {
                           return std::to_string(info.param.width()) + "x" +
                                  std::to_string(info.param.height());
                         });

// At 210 x 280 the first week row lies right under the weekday letters: 1 March 2024, a Friday,
// fills (143.6, 80) to (169.3, 105) from the top-left.
TEST_F(CalendarFixture, FirstWeekRowIsAtTheTop) {
  connectAndAnswer(1u << 0);
  const QImage image = render(cal);
  EXPECT_TRUE(near(image.pixelColor(156, 102), kRecorded));
  EXPECT_TRUE(near(image.pixelColor(156, 180), kContent)) << "a week further down is plain";
}

} // namespace
} // namespace dvr::test
