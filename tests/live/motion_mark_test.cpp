// The tile's motion mark: drawn at the top right of the tile while the recorder reports motion on
// its channel, from the session's event reports down to the live window's tiles.

#include "live/main_dialog.h"
#include "live/video_ci_view.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace dvr::test {
namespace {

QImage filled(QColor c, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// How many pixels of `area` are mostly red (the mark's box; its white letters are not).
int redPixels(const QImage &image, const QRect &area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() > 150 && c.green() < 80 && c.blue() < 80;
    }
  return n;
}

TEST(MotionMark, DrawnWhileTheChannelMovesAndGoneAfter) {
  VideoCIView tile;
  tile.resize(320, 240);
  tile.init(1, filled(Qt::black, 320, 240));
  tile.grab(); // first draw: logo
  tile.setPicture(filled(Qt::green, 320, 240), 0);
  const QRect mark = VideoCIView::motionMarkRect(tile.size());
  ASSERT_FALSE(mark.isEmpty());
  EXPECT_GT(mark.left(), 320 / 2) << "at the right, away from the label";
  EXPECT_LT(mark.top(), 240 / 8) << "in the label's row";

  EXPECT_EQ(redPixels(tile.grab().toImage(), mark), 0);
  std::thread receive([&] { tile.setMotion(true); }); // as the receive thread does
  receive.join();
  EXPECT_TRUE(tile.motionShown());
  const QImage marked = tile.grab().toImage();
  EXPECT_GT(redPixels(marked, mark), mark.width() * mark.height() / 3);
  EXPECT_EQ(redPixels(marked, QRect(0, 0, 320, 240)), redPixels(marked, mark))
      << "nothing outside the mark changes";
  EXPECT_EQ(marked.pixelColor(160, 120), QColor(Qt::green));

  tile.setMotion(false);
  EXPECT_FALSE(tile.motionShown());
  EXPECT_EQ(redPixels(tile.grab().toImage(), mark), 0);
}

TEST(MotionMark, ATileTooSmallForTheMarkDrawsNone) {
  for (const QSize size : {QSize(40, 30), QSize(90, 14), QSize(0, 0)})
    EXPECT_TRUE(VideoCIView::motionMarkRect(size).isEmpty())
        << size.width() << "x" << size.height();
  VideoCIView tile;
  tile.resize(40, 30);
  tile.init(0, filled(Qt::black, 40, 30));
  tile.grab();
  tile.setPicture(filled(Qt::green, 40, 30), 0);
  tile.setMotion(true);
  EXPECT_EQ(redPixels(tile.grab().toImage(), QRect(0, 0, 40, 30)), 0);
}

// The live window against the emulator: channel 2 moves one second of every two.
TEST(MotionMark, TheWindowsTileFollowsTheRecordersReportsAndClearsOnDisconnect) {
  EmulatorProcess emulator(
      {"--channels", "2", "--width", "64", "--height", "48", "--fps", "10", "--motion", "2:1:1"});
  ASSERT_TRUE(emulator.running());
  auto dlg = std::make_unique<Main_Dialog>();
  dlg->resize(1000, 560);
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  dlg->setEntryFields("127.0.0.1", emulator.port(), "admin", "1111");
  QTest::mouseClick(dlg->form().m_connectButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dlg->session().state() == SessionState::AllChannelsPlaying; }, 30000));

  VideoCIView *moving = dlg->tile(1);
  VideoCIView *still = dlg->tile(0);
  bool stillMarked = false;
  auto waitForMark = [&](bool on) {
    return QTest::qWaitFor(
        [&] {
          stillMarked = stillMarked || still->motionShown();
          return moving->motionShown() == on;
        },
        30000);
  };
  ASSERT_TRUE(waitForMark(true));
  ASSERT_TRUE(waitForMark(false));
  ASSERT_TRUE(waitForMark(true));
  EXPECT_FALSE(stillMarked) << "channel 1 never moves";

  // Disconnected while channel 2 moves: the mark goes with the session.
  QTest::mouseClick(dlg->form().m_connectButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->session().state() == SessionState::Idle; }, 30000));
  EXPECT_FALSE(moving->motionShown());
  dlg.reset(); // the session ends before the emulator goes
}

} // namespace
} // namespace dvr::test
