// The real playback window on a real X server (Xvfb), playing the emulator's archive on four
// channels in the 4-tile layout: a screenshot in which every tile shows its channel's recorded
// picture, the clock shows the played time and the calendar marks the recorded days with the
// played day selected.

#include "live/video_ci_view.h"
#include "playback/calendar_test_support.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "playback/widget_app.h"
#include "support/emulator_process.h"
#include "ui_SearchWindow.h"
#include "ui_Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace dvr::test {
namespace {

constexpr int kPlayedDay = 14;
const std::vector<int> kRecordedDays = {4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 18, 25, 26, 27, 28, 29};

std::string screenshotPath() {
  const char *p = std::getenv("DVR_PLAYBACK_SCREENSHOT");
  return p != nullptr ? p : "playback-window.png";
}

// Average colour of a cell's lower part, clear of its day number.
QColor cellColour(const QImage &shot, const QRect &cell) {
  int r = 0, g = 0, b = 0, n = 0;
  for (int y = cell.bottom() - cell.height() / 5; y <= cell.bottom() - 2; ++y) {
    for (int x = cell.left() + 3; x <= cell.right() - 3; ++x) {
      const QColor c = shot.pixelColor(x, y);
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  }
  return n == 0 ? QColor() : QColor(r / n, g / n, b / n);
}

// Runs in the child under Xvfb (see below); skipped in the offscreen run.
TEST(PlaybackWindowOnDisplay, FourChannelsPlayingTheArchiveScreenshot) {
  if (!onRealDisplay())
    GTEST_SKIP() << "runs under Xvfb, started by PlaybackWindowScreenshot";
  std::string days = "2024-03:";
  for (int d : kRecordedDays)
    days += std::to_string(d) + ",";
  days.pop_back();
  EmulatorProcess emu({"--channels", "4", "--width", "704", "--height", "480", "--fps", "10",
                       "--recorded-days", days});
  ASSERT_TRUE(emu.running());
  SearchWindow w;
  w.setAttribute(Qt::WA_DeleteOnClose, false); // on the stack
  w.resize(1000, 720);
  w.move(0, 0);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  SearchDialog &dlg = *w.dialog();
  const Ui::SearchWindow &sw = dlg.searchForm();
  CalendaCtrl &cal = *dlg.calendar();
  dlg.setEntryFields("127.0.0.1", emu.port(), "admin", "1111");
  QTest::mouseClick(dlg.form().m_connectButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cal.isEnabled(); }, 15000));

  ASSERT_TRUE(cal.setMonth(2024, 3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cal.FindItemByDay(kPlayedDay)->Highlight(); }, 20000));
  const int element = cal.model().FindItemByDay(kPlayedDay);
  QTest::mouseClick(&cal, Qt::LeftButton, {},
                    centreOf(cal.geometry().cellRect(element / 7, element % 7), cal.height()));
  sw.m_textField_Hour->setText("9");
  sw.m_textField_Minute->setText("30");
  QTest::mouseClick(sw.m_goBackButton, Qt::LeftButton);
  QTest::mouseClick(dlg.form().m_split_4, Qt::LeftButton);
  for (int ch = 0; ch < 4; ++ch) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.tile(ch)->showingLogo(); }, 15000))
        << "channel " << ch << " shows no picture";
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dlg.form().m_textField_Time->text().startsWith("2024-03-14 09:3"); }, 10000))
      << dlg.form().m_textField_Time->text().toStdString();
  QTest::qWait(1500); // a few more pictures and clock ticks

  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(w.winId()).toImage();
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromStdString(screenshotPath())));

  EXPECT_EQ(sw.m_textField_currPlaySpeed->text(), "Play (X1)");
  // Each 704x480 picture reaches its tile converted to the tile's own size.
  for (int ch = 0; ch < 4; ++ch) {
    const PictureRequest asked = dlg.tile(ch)->pictureRequest();
    EXPECT_NE(asked.width, 704) << "channel " << ch;
    EXPECT_EQ(dlg.tile(ch)->image().size(), QSize(asked.width, asked.height)) << "channel " << ch;
  }

  // The calendar as drawn: the played day in the selection colour, the other recorded days
  // shaded grey, the days without recordings on the plain background.
  const QPoint origin = cal.mapTo(&w, QPoint(0, 0));
  auto cellOf = [&](int day) {
    const int e = cal.model().FindItemByDay(day);
    return widgetRect(cal.geometry().cellRect(e / 7, e % 7), cal.height())
        .toRect()
        .translated(origin);
  };
  const QColor selected = cellColour(shot, cellOf(kPlayedDay));
  const QColor recorded = cellColour(shot, cellOf(12));
  const QColor plain = cellColour(shot, cellOf(20));
  EXPECT_GT(selected.blue() - selected.red(), 30) << "the played day is bluish";
  EXPECT_LT(std::abs(recorded.blue() - recorded.red()), 12) << "a recorded day is grey";
  EXPECT_LT(recorded.red() + 20, plain.red()) << "and darker than a day without recordings";
  EXPECT_EQ(cal.getSelectedDay(), kPlayedDay);
}

// Starts this test binary again under xvfb-run for the test above, and checks its screenshot.
TEST(PlaybackWindowScreenshot, RealWindowUnderXvfbPlaysTheArchive) {
  if (onRealDisplay())
    GTEST_SKIP() << "this is the child run";
  if (::access("/usr/bin/xvfb-run", X_OK) != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string shot = screenshotPath();
  ::unlink(shot.c_str());
  const std::string command =
      "DVR_PLAYBACK_TEST_ON_DISPLAY=1 QT_QPA_PLATFORM=xcb DVR_PLAYBACK_SCREENSHOT='" + shot +
      "' xvfb-run -a -s '-screen 0 1280x800x24' '" + std::string(self) +
      "' --gtest_filter=PlaybackWindowOnDisplay.* 2>&1";
  FILE *p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char chunk[1024];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0)
    out.append(chunk, got);
  const int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  const QImage saved(QString::fromStdString(shot));
  EXPECT_EQ(saved.size(), QSize(1000, 720)) << "screenshot at " << shot;
}

} // namespace
} // namespace dvr::test
