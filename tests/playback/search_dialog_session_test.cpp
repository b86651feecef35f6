// The playback window's dialog against the real dvr-emulator and its archive on loopback, under
// the offscreen platform: connecting, the recorded days, picking a day, go-to, the transport
// buttons, the clock and the calendar following the played time, layout changes, Disconnect.

#include "live/video_ci_view.h"
#include "playback/calendar_test_support.h"
#include "playback/hl_date_picker.h"
#include "playback/search_dialog.h"
#include "playback_core/playback_session.h"
#include "support/emulator_process.h"
#include "ui_SearchWindow.h"
#include "ui_Window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace dvr::test {
namespace {

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kJan2024 = 1704067200;
constexpr int64_t kDay = 86400;

// "YYYY-MM" of a Unix time, UTC.
std::string monthText(int64_t t) {
  const auto tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", tm.tm_year + 1900, tm.tm_mon + 1);
  return text;
}

class SearchDialogSession : public ::testing::Test {
protected:
  // An emulator with `channels` small channels and the archive's recorded days.
  void start(int channels, const std::string &recordedDays, std::vector<std::string> more = {}) {
    std::vector<std::string> args{
        "--channels", std::to_string(channels), "--width",   "64", "--height", "48", "--fps",
        "10",         "--recorded-days",        recordedDays};
    args.insert(args.end(), more.begin(), more.end());
    emu = std::make_unique<EmulatorProcess>(args);
    ASSERT_TRUE(emu->running());
    dlg = std::make_unique<SearchDialog>();
    dlg->resize(1000, 720);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->setEntryFields("127.0.0.1", emu->port(), "admin", "1111");
  }
  void TearDown() override {
    dlg.reset(); // ends the session before the emulator goes
    emu.reset();
  }

  const Ui::Window &ui() const { return dlg->form(); }
  const Ui::SearchWindow &sw() const { return dlg->searchForm(); }
  CalendaCtrl &cal() const { return *dlg->calendar(); }
  QString status() const { return ui().m_textField_Time->text(); }
  QString label() const { return sw().m_textField_currPlaySpeed->text(); }

  // Which of rewind, fast forward, frame back, frame forward are enabled, in that order.
  std::vector<bool> transportEnabled() const {
    return {sw().m_rewButton->isEnabled(), sw().m_ffButton->isEnabled(),
            sw().m_reverseFrameButton->isEnabled(), sw().m_fowardFrameButton->isEnabled()};
  }
  bool goToEnabled() const {
    return sw().m_goBackButton->isEnabled() && sw().m_textField_Hour->isEnabled() &&
           sw().m_textField_Minute->isEnabled() && sw().m_textField_Second->isEnabled();
  }

  // The emulator's event texts from line `from` on that start with `prefix`.
  std::vector<std::string> events(size_t from, const std::string &prefix) const {
    std::vector<std::string> out;
    const auto lines = emu->lines();
    for (size_t i = from; i < lines.size(); ++i) {
      const std::string e = lineEvent(lines[i]);
      if (e.rfind(prefix, 0) == 0)
        out.push_back(e);
    }
    return out;
  }
  // Waits, with the event loop running (the calendar's query goes out from its timer), until the
  // emulator has logged `text` from line `from` on (or, with `prefix`, a line starting so).
  bool waitForEvent(size_t from, const std::string &text, bool prefix = false, int ms = 10000) {
    return QTest::qWaitFor(
        [&] {
          const auto lines = emu->lines();
          for (size_t i = from; i < lines.size(); ++i) {
            const std::string e = lineEvent(lines[i]);
            if (prefix ? e.rfind(text, 0) == 0 : e == text)
              return true;
          }
          return false;
        },
        ms);
  }

  // Connect, then the first month's query has been answered and the transport paused.
  void connectAndAnswer() {
    const size_t mark = emu->lineCount();
    QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
    ASSERT_TRUE(waitForEvent(mark, "recorded days of", true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cal().isLogDateIndicatorRunning(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() == "Paused"; }, 20000));
  }
  // Shows a month of the calendar as paging to it would, and waits for its recorded days.
  void showMonth(int year, int month) {
    const size_t mark = emu->lineCount();
    ASSERT_TRUE(cal().setMonth(year, month));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    ASSERT_TRUE(waitForEvent(mark, std::string("recorded days of ") + text, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cal().isLogDateIndicatorRunning(); }, 20000));
  }
  void pickDay(int day) {
    const QPoint p = centreOf(cal().geometry().cellRect(cal().model().FindItemByDay(day) / 7,
                                                        cal().model().FindItemByDay(day) % 7),
                              cal().height());
    QTest::mouseClick(&cal(), Qt::LeftButton, {}, p);
  }
  void goTo(int h, int m, int s) {
    sw().m_textField_Hour->setText(QString::number(h));
    sw().m_textField_Minute->setText(QString::number(m));
    sw().m_textField_Second->setText(QString::number(s));
    QTest::mouseClick(sw().m_goBackButton, Qt::LeftButton);
  }
  bool waitForStatusPrefix(const QString &prefix, int ms = 10000) {
    return QTest::qWaitFor([&] { return status().startsWith(prefix); }, ms);
  }

  std::unique_ptr<EmulatorProcess> emu;
  std::unique_ptr<SearchDialog> dlg;
};

TEST_F(SearchDialogSession, ConnectPausesAndMarksTheRecordedDaysOfTheShownMonth) {
  const std::string month = monthText(std::time(nullptr));
  start(2, month + ":2,5-7");
  EXPECT_EQ(label(), "Stopped");
  EXPECT_EQ(transportEnabled(), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(sw().m_playButton->isEnabled());
  EXPECT_FALSE(goToEnabled());
  EXPECT_FALSE(cal().isEnabled());
  EXPECT_TRUE(ui().m_ptzLeft->isHidden()) << "no camera buttons in a playback window";
  EXPECT_TRUE(ui().m_searchButton->isHidden());

  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  EXPECT_EQ(status(), "Connecting...");
  EXPECT_FALSE(ui().m_connectButton->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Connected"; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cal().isEnabled(); }, 20000));
  // The first month's query pauses the transport, unless the pause of the last PLAY reply (sent
  // by the receive thread, its label on the way) came first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return label() == "Paused"; }, 20000)) << label().toStdString();
  EXPECT_FALSE(goToEnabled()) << "until a day is picked";
  EXPECT_EQ(ui().m_connectButton->text(), "Disconnect");

  ASSERT_TRUE(waitForEvent(0, "recorded days of " + month + ": 0x00000072"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cal().FindItemByDay(2)->Highlight(); }, 20000));
  for (int day = 1;
       day <= CalendaCtrl::getDayCountOfMonth(cal().getSelectedYear(), cal().getSelectedMonth());
       ++day) {
    const bool recorded = day == 2 || (day >= 5 && day <= 7);
    EXPECT_EQ(cal().FindItemByDay(day)->Highlight(), recorded) << "day " << day;
  }
  EXPECT_FALSE(cal().isLogDateIndicatorRunning());
}

TEST_F(SearchDialogSession, PickingADaySetsTheGoToControlsFromItsMarkAndShowsItsMidnight) {
  start(1, "2024-01:5");
  connectAndAnswer();
  showMonth(2024, 1);
  struct Case {
    int day;
    bool recorded;
    const char *clock;
  };
  const Case cases[] = {{3, false, "2024-01-03 00:00:00"}, {5, true, "2024-01-05 00:00:00"}};
  for (const Case &c : cases) {
    pickDay(c.day);
    EXPECT_EQ(cal().getSelectedDay(), c.day);
    EXPECT_EQ(goToEnabled(), c.recorded) << "day " << c.day;
    EXPECT_EQ(label(), "Paused");
    EXPECT_FALSE(sw().m_playButton->isEnabled());
    EXPECT_EQ(transportEnabled(), (std::vector<bool>{false, false, false, false}));
    // While paused after a pick, the clock shows the picked day at 00:00:00.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == c.clock; }, 20000))
        << status().toStdString();
  }
}

TEST_F(SearchDialogSession, GoToPlaysFromTheTypedTimeAndTheButtonsDriveTheTransport) {
  start(4, "2024-01:5");
  connectAndAnswer();
  showMonth(2024, 1);
  pickDay(5);
  const size_t mark = emu->lineCount();
  goTo(13, 45, 30);
  EXPECT_EQ(label(), "Play (X1)");
  EXPECT_TRUE(sw().m_playButton->isEnabled());
  EXPECT_EQ(dlg->playButtonImage(), "pause") << "playing: the play button offers the pause";
  EXPECT_EQ(transportEnabled(), (std::vector<bool>{true, true, false, false}));
  const int64_t begin = kJan2024 + 4 * kDay + 13 * 3600 + 45 * 60 + 30;
  EXPECT_TRUE(
      waitForEvent(mark, "playback cmd 1 from " + std::to_string(begin) + " channels 0x000f"))
      << "the four channels of this recorder, not all sixteen tiles";

  // The clock shows the played time from the recorder's sender reports, and it moves.
  ASSERT_TRUE(waitForStatusPrefix("2024-01-05 13:45:3")) << status().toStdString();
  const QString first = status();
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() != first; }, 20000));
  EXPECT_GT(status(), first);
  for (int ch = 0; ch < 4; ++ch)
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->tile(ch)->showingLogo(); }, 20000)) << ch;
  EXPECT_TRUE(dlg->tile(4)->showingLogo()) << "a channel the recorder does not have";

  // The buttons through their table, each one command on channel 0.
  struct Step {
    QPushButton *button;
    const char *label;
    std::vector<bool> enabled; // rewind, fast forward, frame back, frame forward
    const char *event;
  };
  const Step steps[] = {
      {sw().m_ffButton, "FF X1", {true, true, false, false}, "playback cmd 3 channels 0x000f"},
      {sw().m_ffButton, "FF X2", {true, true, false, false}, "playback cmd 11 channels 0x000f"},
      {sw().m_rewButton, "REW X1", {true, true, false, false}, "playback cmd 2 channels 0x000f"},
      {sw().m_playButton, "Paused", {false, false, true, true}, "playback cmd 16 channels 0x0000"},
      {sw().m_fowardFrameButton,
       "Paused",
       {false, false, true, true},
       "playback cmd 4 channels 0x000f"},
      {sw().m_reverseFrameButton,
       "Paused",
       {false, false, true, true},
       "playback cmd 5 channels 0x000f"},
      {sw().m_playButton,
       "Play (X1)",
       {true, true, false, false},
       "playback cmd 1 channels 0x000f"},
  };
  for (const Step &s : steps) {
    const size_t before = emu->lineCount();
    QTest::mouseClick(s.button, Qt::LeftButton);
    EXPECT_EQ(label(), s.label) << s.event;
    EXPECT_EQ(transportEnabled(), s.enabled) << s.event;
    EXPECT_TRUE(waitForEvent(before, s.event)) << s.event;
  }
  EXPECT_EQ(dlg->playButtonImage(), "pause") << "two play presses flip the images twice";

  // Picking a day while playing pauses; the pause's frame steps are turned off again by the
  // reset of the go-to controls, and stay off.
  pickDay(5);
  EXPECT_EQ(label(), "Paused");
  EXPECT_FALSE(sw().m_playButton->isEnabled());
  EXPECT_EQ(dlg->playButtonImage(), "pause") << "it showed the other image already";
  EXPECT_EQ(transportEnabled(), (std::vector<bool>{false, false, false, false}));
  QTest::qWait(100);
  EXPECT_EQ(transportEnabled(), (std::vector<bool>{false, false, false, false}));
}

// Forward with play, backward with rewind: the calendar's selection follows the played time
// across midnight and playback goes on; into another month the calendar shows that month with
// its first (forward) or last (backward) day picked, and playback pauses there.
// "Latest": the newest recorded day, found by asking back month by month, played from its start;
// on the recorder's today, from a minute before its clock.
TEST_F(SearchDialogSession, LatestPlaysTheNewestRecording) {
  start(1, "2024-01:3,17;2024-03:1-10");
  connectAndAnswer();
  // The recorder's present in February 2024, ahead of any recording of its month: January's 17th.
  const int64_t february = kJan2024 + 40 * kDay;
  size_t mark = emu->lineCount();
  dlg->latestButtonPressed(february);
  EXPECT_FALSE(sw().m_latestButton->isEnabled()) << "one search at a time";
  const int64_t jan17 = kJan2024 + 16 * kDay;
  ASSERT_TRUE(waitForEvent(mark, "playback cmd 1 from " + std::to_string(jan17), true, 30000));
  EXPECT_EQ(cal().getSelectedDate(), jan17);
  EXPECT_TRUE(sw().m_latestButton->isEnabled());
  ASSERT_TRUE(waitForStatusPrefix("2024-01-17 00:00:")) << status().toStdString();

  // The present on a recorded day: a minute before it.
  const int64_t march10 = kJan2024 + (31 + 29 + 9) * kDay;
  mark = emu->lineCount();
  dlg->latestButtonPressed(march10 + 13 * 3600 + 45 * 60);
  const int64_t minuteBefore = march10 + 13 * 3600 + 44 * 60;
  ASSERT_TRUE(
      waitForEvent(mark, "playback cmd 1 from " + std::to_string(minuteBefore), true, 30000));
  EXPECT_EQ(sw().m_textField_Hour->text(), "13");
  EXPECT_EQ(sw().m_textField_Minute->text(), "44");
  EXPECT_EQ(sw().m_textField_Second->text(), "0");
  ASSERT_TRUE(waitForStatusPrefix("2024-03-10 13:44:")) << status().toStdString();
}

TEST_F(SearchDialogSession, TheCalendarFollowsPlaybackAcrossMidnightAndPausesInAnotherMonth) {
  start(1, "2024-01:30,31;2024-02:1,2");
  connectAndAnswer();
  struct Case {
    const char *what;
    int month, day, h, m, s; // where go-to starts
    bool rewind;             // then rewind X1
    int toMonth, toDay;      // where the calendar goes
    const char *clock;       // what the status field shows then (and keeps while paused)
  };
  const Case cases[] = {
      {"forward across midnight", 1, 30, 23, 59, 58, false, 1, 31, "2024-01-31 00:00:"},
      {"backward across midnight", 2, 2, 0, 0, 2, true, 2, 1, "2024-02-01 23:59:"},
      {"forward into the next month", 1, 31, 23, 59, 58, false, 2, 1, "2024-02-01 00:00:0"},
      {"backward into the previous month", 2, 1, 0, 0, 2, true, 1, 31, "2024-01-31 23:59:5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (cal().getSelectedMonth() != c.month)
      showMonth(2024, c.month);
    pickDay(c.day);
    ASSERT_TRUE(goToEnabled());
    goTo(c.h, c.m, c.s);
    if (c.rewind)
      QTest::mouseClick(sw().m_rewButton, Qt::LeftButton);
    const QString playing = label();
    const size_t mark = emu->lineCount();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cal().getSelectedMonth() == c.toMonth && cal().getSelectedDay() == c.toDay; },
        10000))
        << status().toStdString();
    EXPECT_TRUE(status().startsWith(c.clock)) << status().toStdString();
    if (c.toMonth == c.month) {
      EXPECT_EQ(label(), playing) << "a new day of the same month does not pause";
      continue;
    }
    EXPECT_EQ(label(), "Paused");
    EXPECT_FALSE(sw().m_playButton->isEnabled());
    const std::string reply = c.toMonth == 2 ? "recorded days of 2024-02: 0x00000003"
                                             : "recorded days of 2024-01: 0x60000000";
    ASSERT_TRUE(waitForEvent(mark, reply));
    EXPECT_TRUE(QTest::qWaitFor([&] { return goToEnabled(); }, 20000))
        << "the new month's reply marks the picked day as recorded";
    const QString stopped = status();
    QTest::qWait(1200);
    EXPECT_EQ(status(), stopped) << "the clock stands still while paused";
  }
}

TEST_F(SearchDialogSession, ALayoutChangePausesWithNoChannelsAndResumesWithTheNewGroup) {
  start(4, "2024-01:5");
  connectAndAnswer();
  showMonth(2024, 1);
  pickDay(5);
  goTo(10, 0, 0);
  ASSERT_TRUE(waitForStatusPrefix("2024-01-05 10:00:"));
  const size_t mark = emu->lineCount();
  QTest::mouseClick(ui().m_split_1, Qt::LeftButton); // channel 0 alone
  QTest::mouseClick(ui().m_split_1, Qt::LeftButton); // channel 1 alone
  ASSERT_TRUE(QTest::qWaitFor([&] { return events(mark, "playback cmd").size() >= 4; }, 10000));
  EXPECT_EQ(events(mark, "playback cmd"),
            (std::vector<std::string>{
                "playback cmd 16 channels 0x0000", "playback cmd 1 channels 0x0001",
                "playback cmd 16 channels 0x0000", "playback cmd 1 channels 0x0002"}));
  EXPECT_EQ(label(), "Play (X1)");
  EXPECT_TRUE(events(mark, "live video").empty()) << "no live transfer on playback connections";
}

TEST_F(SearchDialogSession, DisconnectStopsTheTransportAndDisablesTheControlsAtOnce) {
  start(2, "2024-01:5");
  connectAndAnswer();
  showMonth(2024, 1);
  pickDay(5);
  goTo(8, 0, 0);
  ASSERT_TRUE(waitForStatusPrefix("2024-01-05 08:00:"));

  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  // The press returns once the session is down.
  EXPECT_EQ(label(), "Stopped");
  EXPECT_EQ(transportEnabled(), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(sw().m_playButton->isEnabled());
  EXPECT_EQ(dlg->playButtonImage(), "pause") << "the play button shows its other image";
  EXPECT_FALSE(goToEnabled());
  EXPECT_FALSE(cal().isEnabled());
  EXPECT_EQ(ui().m_connectButton->text(), "Connect");
  for (int ch = 0; ch < kMaxChannels; ++ch)
    EXPECT_FALSE(dlg->playbackSession().recorder().channelConnected(ch));
  EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Disconnected"; }, 20000))
      << status().toStdString();
  for (int ch = 0; ch < 2; ++ch)
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->tile(ch)->showingLogo(); }, 20000)) << ch;
  QTest::qWait(1200);
  EXPECT_EQ(status(), "Disconnected") << "the clock stops with the session";
  EXPECT_FALSE(sw().m_textField_currPlaySpeed->isEnabled()) << "greyed out without a session";
}

// The recorded-day date picker is not part of the playback window, but it speaks to the same
// dialog: its month buttons ask the recorder for that month's days, and picking a day resets the
// go-to controls with whether the day holds recordings.
TEST_F(SearchDialogSession, TheDatePickerDrivesTheSameDialog) {
  start(1, "2024-03:13");
  connectAndAnswer();
  HLDatePicker picker;
  picker.resize(320, 240);
  picker.setParent(static_cast<CalendarParent *>(dlg.get()));
  picker.setDateValue(QDate(2024, 2, 20));
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

  const size_t mark = emu->lineCount();
  QTest::mouseClick(picker.findChild<QToolButton *>("qt_calendar_nextmonth"), Qt::LeftButton);
  ASSERT_TRUE(waitForEvent(mark, "recorded days of 2024-03: 0x00001000"));
  // The picker's owner gives it the reply's month and mask.
  picker.setM_month(QDate(2024, 3, 1));
  picker.setM_dayMask(1u << 12);

  QWidget *days = picker.findChild<QAbstractItemView *>()->viewport();
  struct Case {
    int day;
    bool recorded;
  };
  for (const Case &c : {Case{13, true}, Case{14, false}}) {
    picker.grab(); // paints, so the cells' places are known
    const QRect r = picker.getCellRect(QDate(2024, 3, c.day));
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(days, Qt::LeftButton, {}, days->mapFrom(&picker, r.center()));
    EXPECT_EQ(goToEnabled(), c.recorded) << "day " << c.day;
    EXPECT_EQ(label(), "Paused");
  }
}

} // namespace
} // namespace dvr::test

namespace dvr::test {
namespace {

// Unix seconds of a "yyyy-MM-dd HH:mm:ss" clock text (UTC); -1 when it is none.
int64_t clockSeconds(const QString &text) {
  std::tm parts{};
  if (std::sscanf(text.toStdString().c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &parts.tm_year,
                  &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6)
    return -1;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&parts));
}

// The playback keys send what their buttons send (and nothing while the button is off); the
// arrows go to the shown clock time plus or minus 5 and 60 seconds, and the clock lands there.
TEST_F(SearchDialogSession, PlaybackKeysPressTheButtonsAndJumpFromTheClock) {
  start(4, "2024-01:5");
  connectAndAnswer();
  showMonth(2024, 1);
  pickDay(5);
  goTo(13, 45, 30);
  ASSERT_TRUE(waitForStatusPrefix("2024-01-05 13:45:3")) << status().toStdString();
  // The keys belong to the window, not to a time field that has the focus.
  if (QWidget *f = QApplication::focusWidget())
    f->clearFocus();

  struct KeyStep {
    Qt::Key key;
    const char *label;
    const char *event; // the command the matching button sends; nullptr: none
  };
  const KeyStep steps[] = {
      {Qt::Key_Period, "Play (X1)", nullptr}, // frame steps are off while playing
      {Qt::Key_F, "FF X1", "playback cmd 3 channels 0x000f"},
      {Qt::Key_F, "FF X2", "playback cmd 11 channels 0x000f"},
      {Qt::Key_R, "REW X1", "playback cmd 2 channels 0x000f"},
      {Qt::Key_Space, "Paused", "playback cmd 16 channels 0x0000"},
      {Qt::Key_R, "Paused", nullptr}, // rewind is off while paused
      {Qt::Key_Period, "Paused", "playback cmd 4 channels 0x000f"},
      {Qt::Key_Comma, "Paused", "playback cmd 5 channels 0x000f"},
      {Qt::Key_Space, "Play (X1)", "playback cmd 1 channels 0x000f"},
  };
  for (const KeyStep &s : steps) {
    const size_t before = emu->lineCount();
    QTest::keyClick(dlg.get(), s.key);
    EXPECT_EQ(label(), s.label) << QKeySequence(s.key).toString().toStdString();
    if (s.event != nullptr) {
      EXPECT_TRUE(waitForEvent(before, s.event)) << s.event;
    } else {
      QTest::qWait(300);
      EXPECT_TRUE(events(before, "playback cmd").empty())
          << QKeySequence(s.key).toString().toStdString();
    }
  }

  struct Jump {
    Qt::Key key;
    int seconds;
  };
  for (const Jump j : {Jump{Qt::Key_Down, -60}, Jump{Qt::Key_Right, 5}, Jump{Qt::Key_Left, -5},
                       Jump{Qt::Key_Up, 60}}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->shownTime() != 0; }, 20000));
    const int64_t target = dlg->shownTime() + j.seconds;
    const size_t before = emu->lineCount();
    QTest::keyClick(dlg.get(), j.key);
    EXPECT_EQ(label(), "Play (X1)");
    // A go-to during normal playback goes out as command 0.
    EXPECT_TRUE(waitForEvent(before, "playback cmd 0 from " + std::to_string(target), true))
        << j.seconds;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const int64_t shown = clockSeconds(status());
          return shown >= target && shown <= target + 2;
        },
        5000))
        << j.seconds << " s: the clock shows " << status().toStdString() << ", not " << target;
  }

  // With the focus in the calendar the arrows move its picked day instead.
  cal().setFocus();
  const size_t before = emu->lineCount();
  QTest::keyClick(&cal(), Qt::Key_Left);
  EXPECT_EQ(cal().getSelectedDay(), 4);
  QTest::qWait(300);
  EXPECT_TRUE(events(before, "playback cmd 0").empty());
}

// The recorder goes away while a recording plays and listens again: the window tries again by
// itself and comes back paused at the time its clock showed.
TEST_F(SearchDialogSession, ALostRecorderComesBackPausedAtThePlaybackClock) {
  // Up long enough for the connect, the month and the go-to to be done on a busy machine.
  start(4, "2024-01:5", {"--down-after", "16", "--down-for", "2"});
  connectAndAnswer();
  showMonth(2024, 1);
  pickDay(5);
  goTo(13, 45, 30);
  ASSERT_TRUE(waitForStatusPrefix("2024-01-05 13:45:3")) << status().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains(" - reconnecting"); }, 30000))
      << status().toStdString();
  const int32_t lostAt = dlg->shownTime();
  ASSERT_GE(lostAt, kJan2024 + 4 * kDay + 13 * 3600 + 45 * 60 + 30);
  const size_t mark = emu->lineCount();

  ASSERT_TRUE(waitForEvent(mark, "playback cmd 1 from " + std::to_string(lostAt), true, 30000))
      << "played from where the clock stood";
  // (A reconnected session starts paused; the pause that counts comes after the go-to.)
  size_t played = mark;
  for (const auto lines = emu->lines(); played < lines.size(); ++played) {
    if (lineEvent(lines[played]).rfind("playback cmd 1 from ", 0) == 0)
      break;
  }
  ASSERT_TRUE(waitForEvent(played + 1, "playback cmd 16", true, 20000)) << "then paused";
  ASSERT_TRUE(QTest::qWaitFor([&] { return label() == "Paused"; }, 20000));
  EXPECT_EQ(dlg->playButtonImage(), "play") << "paused: the play button offers to play";
  // The clock shows the paused picture: where it was lost, give or take the first frames.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->shownTime() != 0; }, 20000));
  EXPECT_GE(dlg->shownTime(), lostAt);
  EXPECT_LE(dlg->shownTime(), lostAt + 3);
  EXPECT_FALSE(dlg->isWaitingToReconnect());
}

} // namespace
} // namespace dvr::test
