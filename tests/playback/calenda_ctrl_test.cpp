// The month calendar's behaviour against a recording parent: queries and their throttle, mouse,
// keyboard, the playback clock's moves and calls from other threads.

#include "playback/calendar_test_support.h"

#include "protocol/dvr_log.h"

#include <QCoreApplication>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

namespace dvr::test {
namespace {

using Calls = std::vector<ParentCall>;

// The clock is a function handed to the constructor, so each case decides what the time is. A new
// control shows the clock's month, has no day picked (date 0) and is disabled.
TEST(CalendaCtrlStart, OpensOnTheClocksMonthInUtcWithoutAQuery) {
  struct Case {
    int64_t now;
    int year, month;
  };
  const Case cases[] = {
      {1704067199, 2023, 12}, // 2023-12-31 23:59:59
      {1735646400, 2024, 12}, // 2024-12-31 12:00
      {1710378000, 2024, 3},
  };
  for (const Case &c : cases) {
    int64_t now = c.now;
    CalendaCtrl cal([&now] { return now; }, nullptr);
    EXPECT_EQ(cal.getSelectedYear(), c.year) << c.now;
    EXPECT_EQ(cal.getSelectedMonth(), c.month) << c.now;
    EXPECT_EQ(cal.getSelectedDate(), 0);
    EXPECT_FALSE(cal.isEnabled());

    // Being handed a parent and enabled does not send the first month's query by itself.
    RecordingParent parent;
    cal.setParent(&parent);
    cal.setEnabled(true);
    // A tick within the same second would send nothing anyway, so the clock moves on first; only
    // then does an empty record show that no query was waiting.
    ++now;
    cal.requestTimerProc();
    EXPECT_TRUE(parent.calls().empty());
  }
}

// A request is only queued, and a tick sends it once the clock's second has changed; paging again
// before that replaces the month asked for. Going from March to June inside one second gives three
// reset(false) calls but one query, June's.
TEST_F(CalendarFixture, ThreePagesWithinOneSecondSendOneQueryForTheLastMonth) {
  connectSession();
  EXPECT_EQ(parent.take(), (Calls{reset(false)})) << "queued, not sent";
  cal.requestTimerProc();
  EXPECT_TRUE(parent.calls().empty()) << "same second";
  EXPECT_TRUE(cal.isLogDateIndicatorRunning());
  nextSecondTick();
  EXPECT_EQ(parent.take(), (Calls{logDate(kMar2024)}));
  cal.onLogDate(0);
  EXPECT_FALSE(cal.isLogDateIndicatorRunning());

  const QPoint forward = centreOf(cal.geometry().getForwardButtonRect(), cal.height());
  for (int i = 0; i < 3; ++i) {
    click(forward);
    cal.requestTimerProc(); // the half-second ticks in between
  }
  EXPECT_EQ(cal.getSelectedMonth(), 6);
  EXPECT_EQ(parent.take(), (Calls{reset(false), reset(false), reset(false)}));
  EXPECT_TRUE(cal.isLogDateIndicatorRunning());

  nextSecondTick();
  EXPECT_EQ(parent.take(), (Calls{logDate(kJun2024)})) << "one query, for the month shown last";
  EXPECT_TRUE(cal.isLogDateIndicatorRunning()) << "the query is out";
  // A query that is out is not sent again while its reply is outstanding.
  nextSecondTick();
  EXPECT_TRUE(parent.calls().empty());
  cal.onLogDate(1);
  EXPECT_FALSE(cal.isLogDateIndicatorRunning());
}

// The indicator spins while a query is out, even when the tick that sends it is the first one.
TEST_F(CalendarFixture, IndicatorSpinsUntilTheReplyOrADisable) {
  connectSession();
  nextSecondTick();
  EXPECT_TRUE(cal.isLogDateIndicatorRunning());
  cal.setEnabled(false);
  EXPECT_FALSE(cal.isLogDateIndicatorRunning());

  // A query still waiting when the session ends is dropped and nothing spins.
  cal.setEnabled(true);
  cal.requestLogDate();
  // The clock has not moved since the last query, so this tick leaves the request queued; the
  // indicator spins for a waiting query as well as for a sent one.
  cal.requestTimerProc();
  EXPECT_TRUE(cal.isLogDateIndicatorRunning());
  cal.setEnabled(false);
  nextSecondTick();
  // The whole record since the start of the test: one reset(false) per request, but only the first
  // query. A second logDate would mean that the tick after disabling sent the dropped request.
  EXPECT_EQ(parent.take(), (Calls{reset(false), logDate(kMar2024), reset(false)}));
  EXPECT_FALSE(cal.isLogDateIndicatorRunning());
}

TEST_F(CalendarFixture, MouseOnCellsBandAndOutside) {
  connectAndAnswer(1u << 13); // day 14 holds recordings
  // The rows run in order on one control, so selectedDayAfter carries over: once day 15 is picked,
  // the later clicks must leave it selected. Only a pick gives reset(true).
  struct Case {
    const char *what;
    QPoint at;
    Calls calls;
    int selectedDayAfter;
  };
  const calendar::CalendarGeometry g = cal.geometry();
  // Cells are numbered seven to a row with Sunday first: 42 is row 6, column 0 and 48 is row 6,
  // column 6, while 35 is row 5, column 0.
  const Case cases[] = {
      {"a recorded day", dayCentre(14), {reset(true), goBack(true)}, 14},
      {"a day without recordings", dayCentre(15), {reset(true), goBack(false)}, 15},
      {"Sunday's letter", cellCentre(42), {goBack(false)}, 15},
      {"Saturday's letter", cellCentre(48), {goBack(false)}, 15},
      {"an empty cell", cellCentre(35), {goBack(false)}, 15}, // 1 March 2024 is a Friday
      {"the title", centreOf(g.getMonthRect(), cal.height()), {}, 15},
      {"outside the content area", QPoint(3, 3), {}, 15},
      {"below the grid", QPoint(100, cal.height() - 47), {}, 15},
  };
  for (const Case &c : cases) {
    click(c.at);
    EXPECT_EQ(parent.take(), c.calls) << c.what;
    EXPECT_EQ(cal.getSelectedDay(), c.selectedDayAfter) << c.what;
    EXPECT_EQ(cal.getSelectedMonth(), 3) << c.what;
  }
  EXPECT_EQ(cal.getSelectedDate(), kMar2024 + 14 * 86400);
}

// The parent is set but the control is not enabled, which is what having no session means here.
// Picking still reaches the parent, while the back button, Page Down and Return do nothing, Return
// not even with day 20 picked.
TEST_F(CalendarFixture, WithoutASessionDaysCanBePickedButMonthsDoNotPage) {
  cal.setParent(&parent);
  click(dayCentre(20));
  EXPECT_EQ(parent.take(), (Calls{reset(true), goBack(false)}));
  EXPECT_EQ(cal.getSelectedDay(), 20);
  click(centreOf(cal.geometry().getBackButtonRect(), cal.height()));
  key(Qt::Key_PageDown);
  key(Qt::Key_Return);
  EXPECT_EQ(cal.getSelectedMonth(), 3);
  EXPECT_TRUE(parent.take().empty());
}

TEST_F(CalendarFixture, PagingWrapsYearsAndReselectsTheLastClickedDay) {
  connectAndAnswer(0);
  const QPoint back = centreOf(cal.geometry().getBackButtonRect(), cal.height());
  const QPoint forward = centreOf(cal.geometry().getForwardButtonRect(), cal.height());
  // The month is set before the click so that the pick belongs to January 2024. The control
  // remembers that pick with its month: December, February and November show no selection, and
  // each return to January selects 14 again.
  ASSERT_TRUE(cal.setMonth(2024, 1));
  click(dayCentre(14));

  struct Step {
    QPoint button;
    int year, month, selectedDay;
  };
  const Step steps[] = {
      {back, 2023, 12, 0}, {forward, 2024, 1, 14}, {forward, 2024, 2, 0},
      {back, 2024, 1, 14}, {back, 2023, 12, 0},    {back, 2023, 11, 0},
  };
  for (const Step &s : steps) {
    click(s.button);
    EXPECT_EQ(cal.getSelectedYear(), s.year);
    EXPECT_EQ(cal.getSelectedMonth(), s.month);
    EXPECT_EQ(cal.getSelectedDay(), s.selectedDay) << s.year << "-" << s.month;
  }
  ASSERT_TRUE(cal.setMonth(2023, 12));
  click(forward);
  EXPECT_EQ(cal.getSelectedYear(), 2024);
  EXPECT_EQ(cal.getSelectedMonth(), 1);
}

TEST_F(CalendarFixture, AMonthButtonPagesOnReleaseWhereverThePointerIs) {
  connectAndAnswer(0);
  // Press and release are sent apart because the press only marks the button as down; the release
  // does the paging, from March to February, even at (5, 5).
  QTest::mousePress(&cal, Qt::LeftButton, {},
                    centreOf(cal.geometry().getBackButtonRect(), cal.height()));
  EXPECT_TRUE(cal.backButtonDown());
  EXPECT_EQ(cal.getSelectedMonth(), 3) << "nothing pages on the press";
  QTest::mouseRelease(&cal, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(cal.backButtonDown());
  EXPECT_EQ(cal.getSelectedMonth(), 2);
}

TEST_F(CalendarFixture, RepliesMarkDaysAndSetTheGoToControlsFromTheSelectedDay) {
  connectAndAnswer(0);
  click(dayCentre(9));
  EXPECT_EQ(parent.take(), (Calls{reset(true), goBack(false)}));

  // Bit n stands for day n + 1, so these are days 9 and 31. Day 9 is selected, and its mark
  // decides the goBack(true) that follows.
  cal.onLogDate((1u << 8) | (1u << 30));
  EXPECT_EQ(parent.take(), (Calls{goBack(true)}));
  EXPECT_TRUE(cal.FindItemByDay(9)->Highlight());
  EXPECT_TRUE(cal.FindItemByDay(31)->Highlight());
  EXPECT_FALSE(cal.FindItemByDay(10)->Highlight());

  // A reply replaces the marks and does not add to them: bit 9 is day 10, so day 9 loses its mark
  // and goBack turns false.
  cal.onLogDate(1u << 9);
  EXPECT_EQ(parent.take(), (Calls{goBack(false)}));
  EXPECT_FALSE(cal.FindItemByDay(9)->Highlight());

  // With no day selected the go-to controls are left alone.
  cal.changeDay(nullptr);
  cal.onLogDate(0xFF);
  EXPECT_TRUE(parent.take().empty());
}

// The reply of a month the user has already paged away from must not mark the new month's days.
TEST_F(CalendarFixture, AReplyForTheMonthPagedAwayFromIsNotApplied) {
  connectSession();
  nextSecondTick(); // March is out
  key(Qt::Key_PageDown);
  parent.take();
  // onLogDate takes a mask but no month, so the control itself has to know which month the query
  // that is out was for. All 31 bits are set, so applying this reply would mark every day of
  // April.
  cal.onLogDate(0x7FFFFFFF); // March's days
  for (int day = 1; day <= 30; ++day)
    EXPECT_FALSE(cal.FindItemByDay(day)->Highlight()) << "April " << day;
  EXPECT_TRUE(cal.isLogDateIndicatorRunning()) << "April's query is still to come";

  nextSecondTick();
  EXPECT_EQ(parent.take(), (Calls{logDate(kApr2024)}));
  cal.onLogDate(1u << 2);
  EXPECT_TRUE(cal.FindItemByDay(3)->Highlight());
  EXPECT_FALSE(cal.isLogDateIndicatorRunning());
}

TEST_F(CalendarFixture, KeyboardMovesTheDayPagesAndGoes) {
  connectAndAnswer(1u << 13);
  struct Step {
    Qt::Key key;
    int year, month, day;
  };
  // Up and Down move by seven days and carry over the month's edge: 29 February plus 7 is 7 March.
  // Only the latest pick is remembered, so the last Page Up shows February with no day, although
  // the 29th was picked there earlier.
  const Step steps[] = {
      {Qt::Key_Right, 2024, 3, 1}, // nothing selected yet: day 1
      {Qt::Key_Down, 2024, 3, 8},   {Qt::Key_Right, 2024, 3, 9},
      {Qt::Key_Left, 2024, 3, 8},   {Qt::Key_Up, 2024, 3, 1},
      {Qt::Key_Left, 2024, 2, 29}, // leap day of February
      {Qt::Key_Down, 2024, 3, 7},   {Qt::Key_PageDown, 2024, 4, 0},
      {Qt::Key_PageUp, 2024, 3, 7}, // back to the month of the last pick: reselected
      {Qt::Key_PageUp, 2024, 2, 0},
  };
  for (const Step &s : steps) {
    key(s.key);
    EXPECT_EQ(cal.getSelectedYear(), s.year);
    EXPECT_EQ(cal.getSelectedMonth(), s.month);
    EXPECT_EQ(cal.getSelectedDay(), s.day) << "after key " << s.key;
  }
  parent.take();

  key(Qt::Key_Return);
  EXPECT_TRUE(parent.take().empty()) << "Enter without a picked day";
  key(Qt::Key_PageDown);
  ASSERT_EQ(cal.getSelectedDay(), 7);
  parent.take();
  key(Qt::Key_Right);
  EXPECT_EQ(parent.take(), (Calls{reset(true), goBack(false)})) << "a key pick is a pick";
  // Enter asks the parent to go although day 8 is not marked as recorded; a picked day is enough.
  key(Qt::Key_Enter);
  EXPECT_EQ(parent.take(), (Calls{goTo()}));
}

TEST_F(CalendarFixture, WithoutASessionArrowsStayInTheMonth) {
  cal.setParent(&parent);
  click(dayCentre(31));
  // Right and Down from the 31st would both lead into April, and changing the month needs a
  // session, so the day stays. Up gives 31 - 7 = 24, inside March.
  key(Qt::Key_Right);
  key(Qt::Key_Down);
  EXPECT_EQ(cal.getSelectedMonth(), 3);
  EXPECT_EQ(cal.getSelectedDay(), 31);
  key(Qt::Key_Up);
  EXPECT_EQ(cal.getSelectedDay(), 24);
}

TEST_F(CalendarFixture, FollowsThePlayedDayAndPausesInANewMonth) {
  connectAndAnswer((1u << 29) | (1u << 30));
  click(dayCentre(30));
  parent.take();
  std::vector<std::string> lines;
  // The lambda refers to the local lines, so the previous sink must be back before this test
  // returns. The checks up to that point are EXPECT, which do not leave the function as a failing
  // ASSERT would.
  const LogSink previous = setLogSink([&lines](const std::string &l) { lines.push_back(l); });

  using Kind = calendar::CalendarMove::Kind;
  EXPECT_EQ(cal.followPlayedTime(1711843199).kind, Kind::None); // 30 March 23:59:59
  EXPECT_EQ(cal.followPlayedTime(1711843205).kind, Kind::Day);  // across midnight
  EXPECT_EQ(cal.getSelectedDay(), 31);
  EXPECT_TRUE(parent.take().empty()) << "a new day of the same month only moves the selection";

  EXPECT_EQ(cal.followPlayedTime(kApr2024).kind, Kind::Month);
  EXPECT_EQ(cal.getSelectedMonth(), 4);
  EXPECT_EQ(cal.getSelectedDay(), 1);
  EXPECT_EQ(parent.take(), (Calls{reset(false)})) << "playback pauses in the new month";
  nextSecondTick();
  EXPECT_EQ(parent.take(), (Calls{logDate(kApr2024)}));
  cal.onLogDate(1);
  EXPECT_EQ(parent.take(), (Calls{goBack(true)})) << "day 1 of April holds recordings";

  // Playing backward into March arrives on its last day.
  EXPECT_EQ(cal.followPlayedTime(kApr2024 - 1).kind, Kind::Month);
  EXPECT_EQ(cal.getSelectedMonth(), 3);
  EXPECT_EQ(cal.getSelectedDay(), 31);
  setLogSink(previous);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "day diff"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "month diff"), lines.end());
}

TEST_F(CalendarFixture, CallsFromAnotherThreadHopToTheUiThread) {
  std::thread session([this] {
    cal.setEnabled(true);
    cal.setParent(&parent);
    cal.requestLogDate();
  });
  // The UI thread is blocked in join and runs no events, so the calls have to be queued and return
  // at once; calls that waited for the UI thread would deadlock here.
  session.join();
  // Nothing is touched until the UI thread runs the calls.
  EXPECT_FALSE(cal.isEnabled());
  EXPECT_EQ(cal.Parent(), nullptr);
  EXPECT_TRUE(parent.calls().empty());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !parent.calls().empty(); }, 10000));
  EXPECT_TRUE(cal.isEnabled());
  EXPECT_EQ(cal.Parent(), &parent);
  EXPECT_EQ(parent.take(), (Calls{reset(false)})) << "in the order the session called";

  click(dayCentre(5));
  parent.take();
  // Sends March's query, so that the reply from the other thread answers one that is out; day 5 is
  // already picked, so the reply also gives a goBack call.
  nextSecondTick();
  parent.take();
  std::thread receive([this] { cal.onLogDate(1u << 4); });
  receive.join();
  EXPECT_FALSE(cal.FindItemByDay(5)->Highlight());
  ASSERT_TRUE(QTest::qWaitFor([&] { return cal.FindItemByDay(5)->Highlight(); }, 10000));
  EXPECT_EQ(parent.take(), (Calls{goBack(true)}));
  EXPECT_FALSE(parent.calledOffTheUiThread());
}

} // namespace
} // namespace dvr::test
