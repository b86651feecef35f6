// The recorded-day date picker against a recording parent: outlines, month paging through its own
// navigation buttons, and day picks with the recorded flag.

#include "playback/hl_date_picker.h"
#include "playback/recording_parent.h"

#include <QAbstractItemView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace dvr::test {
namespace {

using Calls = std::vector<ParentCall>;

bool isOutlineBlue(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

// Outline pixels along the middle of a cell's left edge.
int outlinePixels(const QImage &image, const QRect &cell) {
  int n = 0;
  for (int x = cell.left(); x <= cell.left() + 3; ++x)
    n += isOutlineBlue(image.pixelColor(x, cell.center().y())) ? 1 : 0;
  return n;
}

class DatePicker : public ::testing::Test {
protected:
  void SetUp() override {
    picker.resize(320, 240);
    picker.setParent(&parent);
    picker.setDateValue(QDate(2024, 3, 20));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  }
  QImage shown() { return picker.grab().toImage(); }
  QWidget *days() { return picker.findChild<QAbstractItemView *>()->viewport(); }
  // Clicks a date of the page shown, as the user would.
  void pick(QDate date) {
    shown(); // paints, so the cells' places are known
    const QRect r = picker.getCellRect(date);
    ASSERT_FALSE(r.isEmpty()) << date.toString().toStdString() << " is not on the page";
    QTest::mouseClick(days(), Qt::LeftButton, {}, days()->mapFrom(&picker, r.center()));
  }
  void navigate(const char *buttonName) {
    auto *button = picker.findChild<QToolButton *>(buttonName);
    ASSERT_NE(button, nullptr) << buttonName;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  RecordingParent parent;
  HLDatePicker picker;
};

TEST_F(DatePicker, WithoutAMonthItDrawsLikeThePlainWidget) {
  picker.setM_dayMask(0xFFFFFFFFu);
  QCalendarWidget plain;
  plain.setFirstDayOfWeek(Qt::Sunday);
  plain.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  plain.resize(picker.size());
  plain.setSelectedDate(picker.selectedDate());
  plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
  // The window shown last is the active one: no focus frame on either, for a fair comparison.
  plain.findChild<QAbstractItemView *>()->clearFocus();
  picker.findChild<QAbstractItemView *>()->clearFocus();
  EXPECT_EQ(shown(), plain.grab().toImage());
}

TEST_F(DatePicker, OutlinesTheRecordedDaysOfItsMonthOnly) {
  picker.setM_month(QDate(2024, 3, 1));
  picker.setM_dayMask((1u << 0) | (1u << 12) | (1u << 30)); // 1, 13 and 31 March
  QImage image = shown();
  for (int day : {1, 13, 31})
    EXPECT_GT(outlinePixels(image, picker.getCellRect(QDate(2024, 3, day))), 0) << "day " << day;
  for (int day : {2, 12, 14, 30})
    EXPECT_EQ(outlinePixels(image, picker.getCellRect(QDate(2024, 3, day))), 0) << "day " << day;
  EXPECT_EQ(outlinePixels(image, picker.getCellRect(QDate(2024, 4, 1))), 0)
      << "April's day 1 is not March's";

  // On April's page the outline stays on 31 March (shown first), not on a day 31 of April.
  navigate("qt_calendar_nextmonth");
  image = shown();
  EXPECT_GT(outlinePixels(image, picker.getCellRect(QDate(2024, 3, 31))), 0);
  EXPECT_EQ(outlinePixels(image, picker.getCellRect(QDate(2024, 4, 1))), 0);
  EXPECT_EQ(outlinePixels(image, picker.getCellRect(QDate(2024, 4, 13))), 0);
}

TEST_F(DatePicker, ItsNavigationButtonsAskForTheNewMonth) {
  navigate("qt_calendar_nextmonth");
  navigate("qt_calendar_prevmonth");
  navigate("qt_calendar_prevmonth");
  EXPECT_EQ(parent.take(), (Calls{logDate(1711929600), logDate(1709251200), logDate(1706745600)}));
  EXPECT_EQ(picker.pageSteps(), -1);
  EXPECT_EQ(picker.getM_month(), QDate()) << "the owner sets the month when its reply is in";
}

TEST_F(DatePicker, DayPicksResetTheGoToControlsWithTheDaysMark) {
  picker.setM_month(QDate(2024, 3, 1));
  picker.setM_dayMask(1u << 12); // 13 March

  pick(QDate(2024, 3, 20));
  EXPECT_TRUE(parent.take().empty()) << "the date it was given is no new pick";
  pick(QDate(2024, 3, 13));
  EXPECT_EQ(parent.take(), (Calls{reset(true)}));
  EXPECT_EQ(picker.getSelectedDate(), 1710288000) << "13 March 2024 00:00:00 UTC";
  pick(QDate(2024, 3, 13));
  EXPECT_TRUE(parent.take().empty()) << "the same day again";
  pick(QDate(2024, 3, 14));
  EXPECT_EQ(parent.take(), (Calls{reset(false)}));

  // A day of the next month shown on this page: the mask is March's, so no mark; the page turns.
  pick(QDate(2024, 4, 1));
  EXPECT_EQ(parent.take(), (Calls{logDate(1711929600), reset(false)}));

  // The keyboard picks as well.
  QTest::keyClick(days(), Qt::Key_Left);
  EXPECT_EQ(picker.selectedDate(), QDate(2024, 3, 31));
  EXPECT_EQ(parent.take(), (Calls{logDate(1709251200), reset(false)}));
}

} // namespace
} // namespace dvr::test
