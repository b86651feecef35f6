// The real live window on a real X server (Xvfb) with 16 live channels from dvr-emulator: a
// screenshot in which every tile shows its own channel, labelled, the selected one framed in red.

#include "live/emulator_tint.h"
#include "live/gui_app.h"
#include "live/main_dialog.h"
#include "live/video_box.h"
#include "live/video_ci_view.h"
#include "live/xvfb_run.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sys/wait.h>
#include <unistd.h>

namespace dvr::test {
namespace {

constexpr int kSelected = 5;

std::string screenshotPath() {
  const char *p = std::getenv("DVR_LIVE_SCREENSHOT");
  return p != nullptr ? p : "live-window.png";
}

// Pixels of a colour class in the label's band at the tile's top-left corner. The band stops
// short of the path of the emulator's moving (yellow) box.
int labelPixels(const QImage &shot, QRect tile, bool yellow) {
  int n = 0;
  const QRect corner(tile.topLeft() + QPoint(2, 2), QSize(38, 18));
  for (int y = corner.top(); y <= corner.bottom(); ++y) {
    for (int x = corner.left(); x <= corner.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      const bool bright = c.red() > 200 && c.green() > 200;
      if (bright && (yellow ? c.blue() < 90 : c.blue() > 200))
        ++n;
    }
  }
  return n;
}

// Runs in the child under Xvfb (see below); skipped in the offscreen run.
TEST(LiveWindowOnDisplay, SixteenLiveChannelsScreenshot) {
  if (!onRealDisplay())
    GTEST_SKIP() << "runs under Xvfb, started by LiveWindowScreenshot";
  EmulatorProcess emu({"--channels", "16", "--width", "704", "--height", "480", "--fps", "10"});
  ASSERT_TRUE(emu.running());
  Main_Dialog dlg;
  dlg.setWindowTitle("DVR Live");
  dlg.resize(1000, 600);
  dlg.move(0, 0);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.setEntryFields("127.0.0.1", emu.port(), "admin", "1111");
  QTest::mouseClick(dlg.form().m_connectButton, Qt::LeftButton);
  for (int ch = 0; ch < 16; ++ch) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.tile(ch)->showingLogo(); }, 15000))
        << "channel " << ch << " shows no picture";
  }
  QTest::mouseClick(dlg.tile(kSelected), Qt::LeftButton);
  QTest::qWait(1500); // the recorder clock and a few fresh pictures with the yellow label
  ASSERT_TRUE(dlg.form().m_textField_Time->text().startsWith("20"))
      << dlg.form().m_textField_Time->text().toStdString();

  // On a busy machine the next pictures, drawn with the selected label, may take longer.
  const QPoint box = dlg.form().m_viewBox->mapTo(&dlg, QPoint(0, 0));
  const QRect selectedTile = dlg.tile(kSelected)->geometry().translated(box);
  QImage shot;
  // The checks below say what is wrong when the label never turns yellow.
  (void)QTest::qWaitFor(
      [&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(dlg.winId()).toImage();
        return !shot.isNull() && labelPixels(shot, selectedTile, true) > 20;
      },
      8000);
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromStdString(screenshotPath())));

  for (int ch = 0; ch < 16; ++ch) {
    const QRect tile = dlg.tile(ch)->geometry().translated(box);
    const QRect body = tile.adjusted(tile.width() / 3, tile.height() / 4, -4, -4);
    EXPECT_EQ(channelOfTint(shot, body), ch) << "tile of channel " << ch;
    if (ch == kSelected) {
      EXPECT_GT(labelPixels(shot, tile, true), 20) << "the selected channel's label is yellow";
    } else {
      EXPECT_GT(labelPixels(shot, tile, false), 20) << "channel " << ch << " has a white label";
      EXPECT_LT(labelPixels(shot, tile, true), 5) << "channel " << ch;
    }
  }
  // The red frame runs along the selected tile's edge and nowhere else.
  const QRect sel = dlg.tile(kSelected)->geometry().translated(box).translated(1, -1);
  const QColor onFrame = shot.pixelColor(sel.center().x(), sel.top());
  EXPECT_GT(onFrame.red(), 200);
  EXPECT_LT(onFrame.green(), 60);
  const QRect other = dlg.tile(0)->geometry().translated(box).translated(1, -1);
  EXPECT_LT(shot.pixelColor(other.center().x(), other.top()).red() -
                shot.pixelColor(other.center().x(), other.top()).green(),
            100);
}

// Starts this test binary again under xvfb-run for the test above, and checks its screenshot.
TEST(LiveWindowScreenshot, RealWindowUnderXvfbShowsLiveTiles) {
  if (onRealDisplay())
    GTEST_SKIP() << "this is the child run";
  if (::access("/usr/bin/xvfb-run", X_OK) != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  const std::string shot = screenshotPath();
  ::unlink(shot.c_str());
  int status = -1;
  const std::string out =
      runSelfUnderXvfb("LiveWindowOnDisplay.*", "DVR_LIVE_SCREENSHOT='" + shot + "'", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  const QImage saved(QString::fromStdString(shot));
  EXPECT_EQ(saved.size(), QSize(1000, 600)) << "screenshot at " << shot;
}

} // namespace
} // namespace dvr::test
