// The live window on a real X server (Xvfb) with four channels from dvr-emulator and the
// statistics overlay on two of its tiles, one of them zoomed: the README's screenshot.

#include "live/gui_app.h"
#include "live/main_dialog.h"
#include "live/video_box.h"
#include "live/video_ci_view.h"
#include "live/xvfb_run.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace dvr::test {
namespace {

constexpr int kOverlaid[] = {0, 3};
constexpr int kZoomed = 3;

std::string screenshotPath() {
  const char *p = std::getenv("DVR_STATISTICS_SCREENSHOT");
  return p != nullptr ? p : "statistics-overlay.png";
}

// Pixels at the bottom left of a tile (at `tile` in the screenshot) where the screen differs
// from the picture the tile was given: the overlay is painted over the picture, not into it.
int overlayPixels(const QImage &shot, QRect tile, const QImage &picture) {
  int n = 0;
  const QRect corner(6, tile.height() - 24, 60, 18);
  for (int y = corner.top(); y <= corner.bottom(); ++y)
    for (int x = corner.left(); x <= corner.right(); ++x)
      n += std::abs(shot.pixelColor(tile.topLeft() + QPoint(x, y)).lightness() -
                    picture.pixelColor(x, y).lightness()) > 15;
  return n;
}

// Runs in the child under Xvfb (see below); skipped in the offscreen run.
TEST(StatisticsOverlayOnDisplay, FourChannelsScreenshot) {
  if (!onRealDisplay())
    GTEST_SKIP() << "runs under Xvfb, started by StatisticsOverlayScreenshot";
  EmulatorProcess emu({"--channels", "4", "--width", "704", "--height", "480", "--fps", "15"});
  ASSERT_TRUE(emu.running());
  Main_Dialog dlg;
  dlg.setWindowTitle("DVR Live");
  dlg.resize(1000, 600);
  dlg.move(0, 0);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.setEntryFields("127.0.0.1", emu.port(), "admin", "1111");
  QTest::mouseClick(dlg.form().m_split_4, Qt::LeftButton);
  QTest::mouseClick(dlg.form().m_connectButton, Qt::LeftButton);
  for (int ch = 0; ch < 4; ++ch) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.tile(ch)->showingLogo(); }, 15000))
        << "channel " << ch << " shows no picture";
  }
  VideoCIView *zoomed = dlg.tile(kZoomed);
  const QPointF at(zoomed->width() * 0.05, zoomed->height() * 0.95);
  QWheelEvent wheel(at, zoomed->mapToGlobal(at), {}, {0, 3 * 120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(zoomed, &wheel);
  for (int ch : kOverlaid)
    dlg.tile(ch)->statisticsAction()->trigger();
  QTest::qWait(2500); // two rounds of figures

  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(dlg.winId()).toImage();
  std::vector<QImage> pictures;
  for (int ch = 0; ch < 4; ++ch)
    pictures.push_back(dlg.tile(ch)->image());
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromStdString(screenshotPath())));
  const QPoint box = dlg.form().m_viewBox->mapTo(&dlg, QPoint(0, 0));
  for (int ch = 0; ch < 4; ++ch) {
    const QRect tile = dlg.tile(ch)->geometry().translated(box);
    const bool overlaid = ch == kOverlaid[0] || ch == kOverlaid[1];
    ASSERT_EQ(pictures[static_cast<size_t>(ch)].size(), tile.size());
    const int differing = overlayPixels(shot, tile, pictures[static_cast<size_t>(ch)]);
    if (overlaid)
      EXPECT_GT(differing, 300) << "channel " << ch;
    else
      EXPECT_LT(differing, 50) << "channel " << ch;
  }
  EXPECT_TRUE(dlg.tile(kZoomed)->statisticsFigures().measured);
  // The recorder's rate is what arrives; how many are shown depends on how busy the machine is.
  EXPECT_NEAR(dlg.tile(kZoomed)->statisticsFigures().receivedFps, 15, 3);
  EXPECT_GT(dlg.tile(kZoomed)->statisticsFigures().shownFps, 0);
}

// Starts this test binary again under xvfb-run for the test above, and checks its screenshot.
TEST(StatisticsOverlayScreenshot, RealWindowUnderXvfbShowsTheOverlay) {
  if (onRealDisplay())
    GTEST_SKIP() << "this is the child run";
  if (::access("/usr/bin/xvfb-run", X_OK) != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  const std::string shot = screenshotPath();
  ::unlink(shot.c_str());
  int status = -1;
  const std::string out = runSelfUnderXvfb("StatisticsOverlayOnDisplay.*",
                                           "DVR_STATISTICS_SCREENSHOT='" + shot + "'", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(QImage(QString::fromStdString(shot)).size(), QSize(1000, 600)) << "at " << shot;
}

} // namespace
} // namespace dvr::test
