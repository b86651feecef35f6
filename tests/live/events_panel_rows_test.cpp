// The events panel over sessions' motion rows: rows of every source newest first, a connection
// that starts counting again, and rows in view that stay put while the user reads further down.
#include "live/events_panel.h"

#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace dvr {
namespace {

constexpr int64_t kMoment = 1393977600000; // 2014-03-05 00:00:00 UTC

// One motion start and end on `channel` per step, a second apart.
void moveChannel(MotionEvents &events, int channel, int steps, int64_t &timeMs) {
  for (int i = 0; i < steps; ++i) {
    events.applyMask(static_cast<uint16_t>(1u << channel), 16, timeMs += 1000);
    events.applyMask(0, 16, timeMs += 1000);
  }
}

TEST(EventsPanelRows, TakesEachSourcesNewRowsAndANewConnectionsRowsFromItsFirst) {
  MotionEvents lobby;
  auto yard = std::make_unique<MotionEvents>();
  int64_t t = kMoment;
  moveChannel(lobby, 2, 1, t);
  moveChannel(*yard, 0, 1, t);

  EventsPanel panel;
  const MotionEvents *yardNow = yard.get();
  panel.setSources([&] {
    return std::vector<EventsPanel::Source>{{"lobby", "Lobby", &lobby}, {"yard", "Yard", yardNow}};
  });
  ASSERT_EQ(panel.rows().size(), 4u);
  EXPECT_EQ(panel.rows().at(0).recorder, "Yard");
  EXPECT_EQ(panel.rows().at(0).change, MotionChange::End);
  EXPECT_EQ(panel.rows().at(3).recorder, "Lobby");
  EXPECT_EQ(panel.table().model()->rowCount(), 4);
  panel.poll();
  EXPECT_EQ(panel.rows().size(), 4u) << "a row is taken once";

  // The yard's connection ended and another one counts from 1 again: its rows are new.
  auto again = std::make_unique<MotionEvents>();
  moveChannel(*again, 5, 1, t);
  yardNow = again.get();
  yard.reset();
  panel.poll();
  ASSERT_EQ(panel.rows().size(), 6u);
  EXPECT_EQ(panel.rows().at(0).channel, 5);
  EXPECT_EQ(panel.rows().at(1).channel, 5);
  EXPECT_EQ(panel.table().model()->index(0, 2).data().toString(), "CH 6");

  // A folder that cannot be written: a reason, no file.
  QString error;
  EXPECT_TRUE(panel.saveCsv("/proc/no-such-folder/events.csv", error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

TEST(EventsPanelRows, RowsInViewStayWhileTheUserReadsFurtherDown) {
  MotionEvents events;
  int64_t t = kMoment;
  moveChannel(events, 1, 20, t);
  EventsPanel panel;
  panel.resize(500, 220);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  panel.setSources([&] { return std::vector<EventsPanel::Source>{{"r", "R", &events}}; });
  QTableView &table = panel.table();
  QScrollBar *bar = table.verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 10; }, 5000)) << "more rows than fit";

  // At the top, new rows push the old ones down: the newest is in view.
  moveChannel(events, 1, 1, t);
  panel.poll();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(table.rowAt(1), 0);

  // Scrolled down to the row of some time: it stays at the top of the view as rows come in.
  bar->setValue(6);
  const int64_t topTime = panel.rows().at(6).timeMs;
  moveChannel(events, 1, 2, t);
  panel.poll();
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(panel.rows().at(static_cast<size_t>(table.rowAt(1))).timeMs, topTime);
}

} // namespace
} // namespace dvr
