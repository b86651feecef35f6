// The month calendar's month and year picker, opened by a click on the month's title: a month
// far back is one pick away, and the pick asks the dialog for that month's recorded days exactly
// as paging there with the month buttons would.

#include "playback/calendar_test_support.h"
#include "playback/month_year_picker.h"

#include "calendar/utc_dates.h"

#include <QPushButton>
#include <QSpinBox>

#include <vector>

namespace dvr::test {
namespace {

using Calls = std::vector<ParentCall>;

class MonthPicker : public CalendarFixture {
protected:
  QPoint title() const { return centreOf(cal.geometry().getMonthRect(), cal.height()); }
  // Clicks the title and picks a month in the picker that opens.
  void pick(int year, int month) {
    click(title());
    MonthYearPicker *picker = cal.monthPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    picker->yearBox()->setValue(year);
    QTest::mouseClick(picker->monthButton(month), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible()) << "a pick closes the picker";
  }
};

TEST_F(MonthPicker, ATitleClickOpensItOnTheShownMonth) {
  connectAndAnswer(0);
  click(title());
  MonthYearPicker *picker = cal.monthPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->yearBox()->value(), 2024);
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(picker->monthButton(m)->isChecked(), m == 3) << m;
  EXPECT_TRUE(picker->monthButton(3)->hasFocus());
  EXPECT_TRUE(parent.take().empty()) << "opening asks nothing";
  EXPECT_EQ(cal.getSelectedMonth(), 3);

  // Escape closes it and nothing changes.
  QTest::keyClick(picker, Qt::Key_Escape);
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(cal.getSelectedMonth(), 3);
  EXPECT_TRUE(parent.take().empty());
}

// A recording 33 months back: one pick instead of 33 clicks, and the same one query the last of
// 33 pages within a second would send.
TEST_F(MonthPicker, APickShowsTheMonthAndAsksForItsDaysAsPagingWould) {
  connectAndAnswer(0);
  pick(2021, 6);
  EXPECT_EQ(cal.getSelectedYear(), 2021);
  EXPECT_EQ(cal.getSelectedMonth(), 6);
  EXPECT_EQ(cal.getSelectedDay(), 0);
  EXPECT_EQ(parent.take(), (Calls{reset(false)})) << "queued, not sent";
  cal.requestTimerProc();
  EXPECT_TRUE(parent.take().empty()) << "same second: the throttle holds it";
  EXPECT_TRUE(cal.isLogDateIndicatorRunning());
  nextSecondTick();
  const int64_t june2021 = calendar::monthStart(2021, 6);
  EXPECT_EQ(parent.take(), (Calls{logDate(june2021)}));
  cal.onLogDate((1u << 0) | (1u << 29));
  EXPECT_TRUE(cal.FindItemByDay(1)->Highlight());
  EXPECT_TRUE(cal.FindItemByDay(30)->Highlight());
  EXPECT_FALSE(cal.isLogDateIndicatorRunning());

  // Two picks within a second send one query, for the month picked last: the calls a calendar
  // beside it makes when paged the same way with its month button.
  RecordingParent pagedParent;
  CalendaCtrl paged{[this] { return now; }, nullptr};
  paged.resize(cal.size());
  paged.show();
  paged.setEnabled(true);
  paged.setParent(&pagedParent);
  ASSERT_TRUE(paged.setMonth(2021, 8));
  ++now;
  paged.requestTimerProc(); // August's query out of the way
  pagedParent.take();
  const QPoint back = centreOf(paged.geometry().getBackButtonRect(), paged.height());
  QTest::mouseClick(&paged, Qt::LeftButton, {}, back);
  QTest::mouseClick(&paged, Qt::LeftButton, {}, back);
  pick(2021, 7);
  pick(2021, 6);
  nextSecondTick();
  paged.requestTimerProc();
  EXPECT_EQ(paged.getSelectedMonth(), 6);
  const Calls expected{reset(false), reset(false), logDate(june2021)};
  EXPECT_EQ(pagedParent.take(), expected);
  EXPECT_EQ(parent.take(), expected);
}

TEST_F(MonthPicker, PickingBackTheMonthOfTheLastPickedDaySelectsItAgain) {
  connectAndAnswer(1u << 13);
  click(dayCentre(14));
  pick(2019, 11);
  EXPECT_EQ(cal.getSelectedDay(), 0);
  pick(2024, 3);
  EXPECT_EQ(cal.getSelectedMonth(), 3);
  EXPECT_EQ(cal.getSelectedDay(), 14) << "as paging back to it would";
  nextSecondTick(); // March's query goes out
  parent.take();

  // The month already shown is no move: nothing is cleared or asked again.
  pick(2024, 3);
  EXPECT_EQ(cal.getSelectedDay(), 14);
  EXPECT_TRUE(parent.take().empty());
  nextSecondTick();
  EXPECT_TRUE(parent.take().empty());

  // Picking a day still sets the go-to time fields to 0 through the dialog's reset.
  click(dayCentre(20));
  EXPECT_EQ(parent.take(), (Calls{reset(true), goBack(false)}));
}

TEST_F(MonthPicker, OnlyMonthsTheRecorderCanBeAskedAboutArePickable) {
  connectAndAnswer(0);
  click(title());
  MonthYearPicker *picker = cal.monthPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->yearBox()->minimum(), 1902);
  EXPECT_EQ(picker->yearBox()->maximum(), 2038);
  picker->yearBox()->setValue(2038);
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(picker->monthButton(m)->isEnabled(), m == 1) << "2038-" << m;
  picker->yearBox()->setValue(1902);
  for (int m = 1; m <= 12; ++m)
    EXPECT_TRUE(picker->monthButton(m)->isEnabled()) << "1902-" << m;
  QTest::mouseClick(picker->monthButton(1), Qt::LeftButton);
  EXPECT_EQ(cal.getSelectedYear(), 1902);
  EXPECT_EQ(cal.getSelectedMonth(), 1);
}

// Like the month buttons, the title pages only with a session.
TEST_F(MonthPicker, WithoutASessionTheTitleOpensNothing) {
  cal.setParent(&parent);
  click(title());
  EXPECT_TRUE(cal.monthPicker() == nullptr || !cal.monthPicker()->isVisible());
  EXPECT_EQ(cal.getSelectedMonth(), 3);
  EXPECT_TRUE(parent.take().empty());

  // A picker left open when the session ends picks nothing.
  connectAndAnswer(0);
  click(title());
  ASSERT_TRUE(cal.monthPicker()->isVisible());
  cal.setEnabled(false);
  cal.monthPicker()->yearBox()->setValue(2020);
  QTest::mouseClick(cal.monthPicker()->monthButton(5), Qt::LeftButton);
  EXPECT_EQ(cal.getSelectedYear(), 2024);
  EXPECT_EQ(cal.getSelectedMonth(), 3);
  EXPECT_TRUE(parent.take().empty());
}

} // namespace
} // namespace dvr::test
