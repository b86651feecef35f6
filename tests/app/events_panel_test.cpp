// The live window's events panel and the tile menu's alarm output, offscreen against the real
// emulator: motion rows as the recorder reports them, saved as CSV, a double click that plays the
// channel back from ten seconds before the row, and the alarm-output record the recorder gets.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/site_list/credential_store.h"
#include "live/events_panel.h"
#include "live/main_dialog.h"
#include "live/video_ci_view.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "protocol/recorder_session.h"
#include "support/emulator_process.h"
#include "ui_SearchWindow.h"
#include "ui_Window.h"

#include <QLabel>

#include <QPushButton>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace dvr {
namespace {

using test::EmulatorProcess;
using test::lineEvent;

QAction *menuItem(QMainWindow &w, const QString &text) {
  for (QAction *menuAction : w.menuBar()->actions()) {
    for (QAction *a : menuAction->menu()->actions()) {
      if (a->text() == text)
        return a;
    }
  }
  return nullptr;
}

class EventsPanelTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (SearchWindow *w : menu.openSearchWindows())
      w->close();
    if (window)
      window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A live window connected to an emulator whose channel 2 moves one second of every two.
  void connectWindow() {
    emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{
        "--channels", "4", "--width", "64", "--height", "48", "--fps", "10", "--motion", "2:1:1"});
    ASSERT_TRUE(emulator->running());
    window = menu.newWindow();
    window->dialog()->setEntryFields("127.0.0.1", emulator->port(), "admin", "1111");
    window->dialog()->connectButtonPressed();
    // Connected as the window shows it (its status reaches it through the event loop).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return window->dialog()->session().state() == SessionState::AllChannelsPlaying &&
                 window->dialog()->form().m_connectButton->text() == "Disconnect";
        },
        30000));
  }

  test::TempFolder folder;
  MemoryCredentialStore store;
  MainMenu menu{store, QString::fromStdString(folder.path()) + "/siteEntry.ndi"};
  std::unique_ptr<EmulatorProcess> emulator;
  QPointer<MainWindow> window;
};

TEST_F(EventsPanelTest, ListsTheRecordersMotionSavesItAsCsvAndPlaysBackFromBeforeARow) {
  ASSERT_NO_FATAL_FAILURE(connectWindow());
  // View > Events Panel shows the dock; it is hidden at first.
  auto *dock = window->findChild<QDockWidget *>("eventsDock");
  ASSERT_NE(dock, nullptr);
  EXPECT_FALSE(dock->isVisibleTo(window));
  QAction *toggle = menuItem(*window, "Events Panel");
  ASSERT_NE(toggle, nullptr);
  toggle->trigger();
  EXPECT_TRUE(dock->isVisibleTo(window));

  EventsPanel &panel = window->eventsPanel();
  const double started = static_cast<double>(std::time(nullptr));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.rows().size() >= 3; }, 30000));
  const double ended = static_cast<double>(std::time(nullptr));
  // Newest first, channel 2 only, starts and ends in turn, on the recorder's clock (the
  // emulator's is this computer's), named as the window names the recorder.
  const EventRows &rows = panel.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const EventRow &r = rows.at(i);
    EXPECT_EQ(r.channel, 1) << i;
    EXPECT_EQ(QString::fromStdString(r.recorder), window->dialog()->recorderName());
    EXPECT_GT(static_cast<double>(r.timeMs) / 1000, started - 10) << i;
    EXPECT_LT(static_cast<double>(r.timeMs) / 1000, ended + 5) << i;
    if (i > 0) {
      EXPECT_GE(rows.at(i - 1).timeMs, r.timeMs) << "newest first, " << i;
      EXPECT_NE(rows.at(i - 1).change, r.change) << "starts and ends take turns, " << i;
    }
  }
  QTableView &table = panel.table();
  EXPECT_EQ(table.model()->rowCount(), static_cast<int>(rows.size()));
  EXPECT_EQ(table.model()->index(0, 2).data().toString(), "CH 2");

  // CSV: the header and one line per row, as shown when saved.
  const QString path = QString::fromStdString(folder.path()) + "/motion";
  panel.setPathQuestion([&](const QString &) { return path; });
  const size_t saved = rows.size();
  panel.askAndSaveCsv();
  QFile csv(path + ".csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "the .csv ending is added";
  const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "time,recorder,channel,event");
  EXPECT_EQ(static_cast<size_t>(lines.size() - 1), saved);
  EXPECT_TRUE(lines[1].endsWith(",2,motion-start") || lines[1].endsWith(",2,motion-end"))
      << lines[1].toStdString();

  // A double click on the newest row: a playback window of channel 2 alone, ten seconds before.
  const int64_t rowSeconds = rows.at(0).timeMs / 1000;
  const size_t mark = emulator->lineCount();
  table.scrollToTop();
  const QRect cell = table.visualRect(table.model()->index(0, 0));
  // A double click as a mouse gives it: the press of the first click, then the double click.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.openSearchWindows().size() == 1; }, 5000));
  SearchDialog *playback = menu.openSearchWindows().front()->dialog();
  EXPECT_EQ(playback->getSplitMode(), 1);
  EXPECT_EQ(playback->getGroupCount(), 1) << "channel 2 alone";
  const std::string goTo = "playback cmd 1 from " + std::to_string(rowSeconds - 10);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto all = emulator->lines();
        for (size_t i = mark; i < all.size(); ++i) {
          if (lineEvent(all[i]).rfind(goTo, 0) == 0)
            return true;
        }
        return false;
      },
      20000))
      << "the emulator was asked to play from " << rowSeconds - 10;
  // The window says it plays: the session's own pause as it came up, which reaches the widgets
  // after the go-to, does not leave "Paused" over the playing picture.
  QLabel *speed = playback->searchForm().m_textField_currPlaySpeed;
  EXPECT_TRUE(QTest::qWaitFor([&] { return speed->text() == "Play (X1)"; }, 10000))
      << speed->text().toStdString();
  QTest::qWait(500);
  EXPECT_EQ(speed->text(), "Play (X1)");
  EXPECT_TRUE(playback->searchForm().m_ffButton->isEnabled()) << "as while playing";
}

TEST_F(EventsPanelTest, AnAdministratorSwitchesTheTilesAlarmOutputAndTheMenuShowsWhatWasSent) {
  Main_Dialog *early = nullptr;
  {
    // Before any connection the entry is not offered.
    MainWindow *idle = menu.newWindow();
    early = idle->dialog();
    emit early->tile(2)->menuAboutToShow();
    EXPECT_FALSE(early->alarmOutputAction(2)->isVisible());
    idle->close();
  }
  ASSERT_NO_FATAL_FAILURE(connectWindow());
  Main_Dialog *dlg = window->dialog();
  VideoCIView *tile = dlg->tile(2);
  QAction *alarm = dlg->alarmOutputAction(2);
  emit tile->menuAboutToShow();
  ASSERT_TRUE(alarm->isVisible());
  EXPECT_TRUE(alarm->isEnabled());
  EXPECT_FALSE(alarm->isChecked());

  const size_t mark = emulator->lineCount();
  alarm->trigger(); // on
  EXPECT_TRUE(alarm->isChecked());
  alarm->trigger(); // off
  EXPECT_FALSE(alarm->isChecked());
  // The records in the order sent: channel byte 2 (the third tile), then the state.
  ASSERT_TRUE(emulator->waitFor(mark, [](const std::vector<std::string> &lines) {
    int seen = 0;
    for (const std::string &line : lines)
      seen += lineEvent(line).rfind("alarm output:", 0) == 0 ? 1 : 0;
    return seen >= 2;
  }));
  std::vector<std::string> records;
  const auto all = emulator->lines();
  for (size_t i = mark; i < all.size(); ++i) {
    if (lineEvent(all[i]).rfind("alarm output:", 0) == 0)
      records.push_back(lineEvent(all[i]));
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "alarm output: channel 2 on (record 02 01 00 00)");
  EXPECT_EQ(records[1], "alarm output: channel 2 off (record 02 00 00 00)");

  // Switched on again, the menu of a later look shows it on.
  ASSERT_TRUE(dlg->switchAlarmOutput(2, true));
  emit tile->menuAboutToShow();
  EXPECT_TRUE(alarm->isChecked());
  emit dlg->tile(3)->menuAboutToShow();
  EXPECT_FALSE(dlg->alarmOutputAction(3)->isChecked()) << "each tile its own output";
}

} // namespace
} // namespace dvr
