// The tile menu and the digital zoom in the playback window, against the real dvr-emulator's
// archive under the offscreen platform: the same tiles as the live window.

#include "live/emulator_tint.h"
#include "live/video_ci_view.h"
#include "playback/calendar_test_support.h"
#include "playback/search_dialog.h"
#include "support/emulator_process.h"
#include "ui_SearchWindow.h"
#include "ui_Window.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace dvr::test {
namespace {

// Picks the tile and is also the channel expected from the snapshot's tint, so a picture from
// another channel would be noticed.
constexpr int kChannel = 1;

// One session runs through everything in order: connect, choose a recorded day and time, play,
// then use the snapshot, the statistics and the zoom on the same tile. The steps build on the
// state left before them, so a failed wait on the way there ends the test.
TEST(PlaybackTileMenu, SnapshotStatisticsAndZoomWorkOnPlayedPictures) {
  QTemporaryDir settingsDir;
  QTemporaryDir folder;
  ASSERT_TRUE(settingsDir.isValid() && folder.isValid());
  // Has to come before the dialog is made: QSettings objects created later then use the temporary
  // folder and leave the user's own settings alone.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  EmulatorProcess emu({"--channels", "4", "--width", "352", "--height", "240", "--fps", "10",
                       "--recorded-days", "2024-01:5"});
  ASSERT_TRUE(emu.running());
  auto dlg = std::make_unique<SearchDialog>();
  dlg->resize(1000, 720);
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  dlg->setEntryFields("127.0.0.1", emu.port(), "admin", "1111");
  const Ui::SearchWindow &sw = dlg->searchForm();
  QTest::mouseClick(dlg->form().m_connectButton, Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return sw.m_textField_currPlaySpeed->text() == "Paused"; }, 15000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !dlg->calendar()->isLogDateIndicatorRunning(); }, 20000));
  // Only lines after this mark count, so a query logged while connecting cannot pass for
  // January's.
  const size_t mark = emu.lineCount();
  ASSERT_TRUE(dlg->calendar()->setMonth(2024, 1));
  // The query goes out from the calendar's timer: the event loop runs while waiting.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto lines = emu.lines();
        for (size_t i = mark; i < lines.size(); ++i)
          if (lineEvent(lines[i]).rfind("recorded days of 2024-01", 0) == 0)
            return true;
        return false;
      },
      10000));
  // The recorder's log line shows that the query arrived; the indicator stopping shows that the
  // reply is in, so day 5 is clicked only after the marks are known.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !dlg->calendar()->isLogDateIndicatorRunning(); }, 20000));
  CalendaCtrl &cal = *dlg->calendar();
  const int item = cal.model().FindItemByDay(5);
  QTest::mouseClick(&cal, Qt::LeftButton, {},
                    centreOf(cal.geometry().cellRect(item / 7, item % 7), cal.height()));
  sw.m_textField_Hour->setText("10");
  sw.m_textField_Minute->setText("0");
  sw.m_textField_Second->setText("0");
  QTest::mouseClick(sw.m_goBackButton, Qt::LeftButton);
  ASSERT_EQ(sw.m_textField_currPlaySpeed->text(), "Play (X1)");
  VideoCIView *tile = dlg->tile(kChannel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tile->fullPicture().isNull(); }, 10000));

  // Snapshot: the played picture of that channel at the recorder's size.
  tile->setSnapshotPathQuestion([&](const QString &) { return folder.filePath("played.png"); });
  tile->snapshotAction()->trigger();
  const QImage saved(folder.filePath("played.png"));
  ASSERT_EQ(saved.size(), QSize(352, 240));
  // The checked area leaves out the left third, the top quarter and 4 pixels at the right and
  // bottom: it starts at (117, 60) and is 231 by 176.
  EXPECT_EQ(channelOfTint(saved, QRect(352 / 3, 240 / 4, 352 - 352 / 3 - 4, 240 - 240 / 4 - 4)),
            kChannel);

  // Statistics of the played stream.
  int updates = 0;
  QObject::connect(tile, &VideoCIView::statisticsUpdated, [&] { ++updates; });
  tile->statisticsAction()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return updates >= 2; }, 20000));
  // Well under the archive's 10 frames per second, so a slow machine still passes.
  EXPECT_GT(tile->statisticsFigures().receivedFps, 3);
  EXPECT_GT(tile->statisticsFigures().shownFps, 3);
  EXPECT_GT(tile->statisticsFigures().kbitPerSecond, 1);
  EXPECT_EQ(tile->statisticsFigures().width, 352);

  // Paused, the still picture follows the zoom: the picture path draws the zoomed part again.
  QTest::mouseClick(sw.m_playButton, Qt::LeftButton);
  ASSERT_EQ(sw.m_textField_currPlaySpeed->text(), "Paused");
  // Lets pictures already on their way arrive before the reference is taken; otherwise one of them
  // could pass for the zoom's redraw.
  QTest::qWait(300);
  const QImage still = tile->image();
  const QPointF at(tile->width() / 2.0, tile->height() / 2.0);
  QWheelEvent wheel(at, tile->mapToGlobal(at), {}, {0, 4 * 120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(tile, &wheel);
  ASSERT_TRUE(tile->zoom().zoomed());
  EXPECT_TRUE(QTest::qWaitFor([&] { return tile->image() != still; }, 20000))
      << "the paused picture is drawn again for the zoom";
  // The statistics lambda refers to updates, which was declared after dlg and would be destroyed
  // before it; ending the dialog here keeps the variable alive for as long as the signal can
  // arrive.
  dlg.reset();
}

} // namespace
} // namespace dvr::test
