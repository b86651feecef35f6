// The month calendar's day numbers are readable in every state: the contrast ratio of text to its
// background (as the WCAG defines it) is at least 4.5:1 for days with and without recordings,
// picked or not, with and without a session. Measured twice: from the colours the drawing uses,
// and on the rendered picture.

#include "playback/calendar_colours.h"
#include "playback/calendar_test_support.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <string>

namespace dvr::test {
namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(QColor c) {
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(QColor a, QColor b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` drawn over an opaque `bottom`.
QColor over(QColor top, QColor bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

TEST(CalendarColours, EveryDayStateReadsAtFourAndAHalfToOne) {
  const QColor content = calendar_colours::content();
  EXPECT_EQ(content.alpha(), 255) << "the grid's grey hides the window beneath";
  for (const bool enabled : {true, false}) {
    for (const bool selected : {false, true}) {
      for (const bool recorded : {false, true}) {
        const calendar_colours::DayLook look =
            calendar_colours::dayLook(enabled, selected, recorded);
        const QColor background = look.fill.isValid() ? over(look.fill, content) : content;
        EXPECT_GE(contrast(look.text, background), 4.5)
            << (enabled ? "" : "no session, ") << (selected ? "picked, " : "")
            << (recorded ? "recorded" : "without recordings") << ": "
            << look.text.name().toStdString() << " on " << background.name().toStdString();
      }
    }
  }
  // Recorded days stand apart from the others, and the picked day from both.
  const QColor plain = content;
  const QColor recorded = over(calendar_colours::dayLook(true, false, true).fill, content);
  EXPECT_GE(contrast(recorded, plain), 3.0);
  for (const bool dayRecorded : {false, true}) {
    const QColor picked = over(calendar_colours::dayLook(true, true, dayRecorded).fill, content);
    EXPECT_NE(picked, plain);
    EXPECT_NE(picked, recorded);
  }
  // The weekday letters too.
  EXPECT_GE(contrast(calendar_colours::sundayLetter(), content), 4.5);
  EXPECT_GE(contrast(calendar_colours::weekdayLetter(), content), 4.5);
}

// On the picture: the strongest text pixel of a cell against the cell's background.
class RenderedContrast : public CalendarFixture {
protected:
  QImage render() {
    QImage image(cal.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    cal.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
  }
  double measured(const QImage &image, int day) {
    const int e = cal.model().FindItemByDay(day);
    const QRectF cell = widgetRect(cal.geometry().cellRect(e / 7, e % 7), cal.height());
    const QColor background =
        image.pixelColor(static_cast<int>(cell.center().x()), static_cast<int>(cell.bottom() - 3));
    double best = 1;
    // Inside the rounded corners of a cell's fill: only text and fill there.
    const QRect r = cell.adjusted(3, 3, -3, -3).toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
  }
};

TEST_F(RenderedContrast, DayNumbersAsDrawn) {
  connectAndAnswer((1u << 4) | (1u << 20)); // days 5 and 21 recorded
  click(dayCentre(12));
  QImage image = render();
  EXPECT_GE(measured(image, 13), 4.5) << "a day without recordings";
  EXPECT_GE(measured(image, 5), 4.5) << "a recorded day";
  EXPECT_GE(measured(image, 12), 4.5) << "the picked day without recordings";
  click(dayCentre(21));
  image = render();
  EXPECT_GE(measured(image, 21), 4.5) << "the picked recorded day";
  cal.setEnabled(false);
  image = render();
  EXPECT_GE(measured(image, 13), 4.5) << "no session";
  EXPECT_GE(measured(image, 21), 4.5) << "no session, picked";
}

} // namespace
} // namespace dvr::test
