// The group tour: its timing on a clock of the test's own, the live window paging through the
// groups as the layout button does, and a layout press ending it.

#include "live/group_tour.h"
#include "live/main_dialog.h"
#include "live/video_ci_view.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace dvr {
namespace {

using namespace std::chrono_literals;
using Clock = GroupTour::Clock;

TEST(GroupTourTiming, PagesEveryIntervalAndDoesNotCatchUpInABurst) {
  const Clock::time_point t0{};
  GroupTour tour;
  EXPECT_FALSE(tour.takeDuePage(t0 + 100s)) << "not started";
  tour.start(10s, t0);
  struct Step {
    std::chrono::milliseconds at;
    bool page;
    std::chrono::milliseconds untilNext; // after the step
  };
  const Step steps[] = {
      {9999ms, false, 1ms},     {10000ms, true, 10000ms}, {10000ms, false, 10000ms},
      {19500ms, false, 500ms},  {20200ms, true, 9800ms}, // late a little: keeps its beat
      {75000ms, true, 10000ms},                          // late by far: one page, then anew
      {80000ms, false, 5000ms}, {85000ms, true, 10000ms},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(tour.takeDuePage(t0 + s.at), s.page) << s.at.count() << " ms";
    EXPECT_EQ(tour.untilNextPage(t0 + s.at), s.untilNext) << s.at.count() << " ms";
  }
  tour.stop();
  EXPECT_FALSE(tour.takeDuePage(t0 + 1000s));
  EXPECT_EQ(tour.untilNextPage(t0), 0ms);
}

class TourWindow : public ::testing::Test {
protected:
  void SetUp() override {
    dlg.resize(1000, 560);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.setTourClock([this] { return now; });
  }
  // The channels whose tiles are shown, in channel order.
  std::vector<int> shown() const {
    std::vector<int> out;
    for (int ch = 0; ch < 16; ++ch) {
      if (dlg.tile(ch)->isVisible())
        out.push_back(ch);
    }
    return out;
  }
  void advance(std::chrono::seconds by) {
    now += by;
    dlg.tourTick();
  }
  const Ui::Window &ui() const { return dlg.form(); }

  Main_Dialog dlg;
  Clock::time_point now{};
};

TEST_F(TourWindow, PagesThroughTheGroupsAtItsIntervalAndStopsOnALayoutPress) {
  dlg.setSplitMode(4, 0, 0);
  dlg.setTour(10);
  EXPECT_TRUE(dlg.isTourRunning());
  EXPECT_TRUE(ui().m_tourButton->isChecked());
  EXPECT_EQ(ui().m_tourInterval->currentData().toInt(), 10);

  const std::vector<std::vector<int>> expected = {
      {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}, {0, 1, 2, 3}, {4, 5, 6, 7}};
  advance(9s);
  EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3})) << "not yet";
  now += 1s;
  for (const auto &group : expected) {
    dlg.tourTick();
    EXPECT_EQ(shown(), group);
    now += 10s;
  }
  EXPECT_EQ(dlg.getGroupCount(), 1);

  // A layout press is the user's: it does what it always does and ends the tour.
  QTest::mouseClick(ui().m_split_4, Qt::LeftButton);
  EXPECT_EQ(shown(), (std::vector<int>{8, 9, 10, 11}));
  EXPECT_FALSE(dlg.isTourRunning());
  EXPECT_FALSE(ui().m_tourButton->isChecked());
  advance(60s);
  EXPECT_EQ(shown(), (std::vector<int>{8, 9, 10, 11}));
}

TEST_F(TourWindow, EveryKindOfLayoutChangeByTheUserEndsIt) {
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"9 button", [&] { QTest::mouseClick(ui().m_split_9, Qt::LeftButton); }},
      {"16 button", [&] { QTest::mouseClick(ui().m_split_16, Qt::LeftButton); }},
      {"double click", [&] { QTest::mouseDClick(dlg.tile(shown().front()), Qt::LeftButton); }},
      {"another group", [&] { dlg.showGroup(1); }},
  };
  for (const auto &[name, change] : changes) {
    dlg.setSplitMode(4, 0, 0);
    dlg.setTour(5);
    ASSERT_TRUE(dlg.isTourRunning()) << name;
    change();
    EXPECT_FALSE(dlg.isTourRunning()) << name;
  }
  // A click only selects: the tour goes on.
  dlg.setSplitMode(4, 0, 0);
  dlg.setTour(5);
  QTest::mouseClick(dlg.tile(shown().back()), Qt::LeftButton);
  EXPECT_TRUE(dlg.isTourRunning());
}

TEST_F(TourWindow, ToggleUsesTheChosenIntervalAndTheSixteenTileLayoutStaysPut) {
  QComboBox *interval = ui().m_tourInterval;
  std::vector<int> offered;
  for (int i = 0; i < interval->count(); ++i)
    offered.push_back(interval->itemData(i).toInt());
  EXPECT_EQ(offered, (std::vector<int>{5, 10, 30, 60}));
  interval->setCurrentIndex(interval->findData(30));
  QTest::mouseClick(ui().m_tourButton, Qt::LeftButton);
  EXPECT_TRUE(dlg.isTourRunning());
  EXPECT_EQ(dlg.tourSeconds(), 30);
  advance(30s);
  EXPECT_EQ(shown().size(), 16u) << "one group only: nothing to page";
  EXPECT_TRUE(dlg.isTourRunning());
  QTest::mouseClick(ui().m_tourButton, Qt::LeftButton);
  EXPECT_FALSE(dlg.isTourRunning());

  // An interval from the command line that the list lacks is added to it.
  dlg.setTour(45);
  EXPECT_EQ(interval->currentData().toInt(), 45);
  EXPECT_EQ(dlg.tourSeconds(), 45);
}

// Against the real emulator with four channels: the single-tile tour shows only those four, and
// each page asks the recorder for the channel shown, as the layout button does.
TEST(TourSession, SingleTileTourVisitsTheRecordersChannelsWithALiveTransferEach) {
  test::EmulatorProcess emu(
      {"--channels", "4", "--width", "64", "--height", "48", "--fps", "5", "--web-port", "0"});
  ASSERT_TRUE(emu.running());
  Main_Dialog dlg;
  dlg.resize(1000, 560);
  dlg.show();
  Clock::time_point now{};
  dlg.setTourClock([&] { return now; });
  dlg.setEntryFields("127.0.0.1", emu.port(), "admin", "1111");
  dlg.connectButtonPressed();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dlg.session().state() == SessionState::AllChannelsPlaying; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.channelCount() == 4; }, 20000));
  dlg.setSplitMode(1, 2, 0);
  dlg.setTour(5);

  std::vector<int> visited;
  for (int page = 0; page < 5; ++page) {
    const size_t from = emu.lineCount();
    now += 5s;
    dlg.tourTick();
    visited.push_back(dlg.getGroupCount());
    const int ch = visited.back();
    const auto switchedOn = [&](const std::vector<std::string> &lines) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
        return test::lineEvent(l) == "live video on" && test::lineChannel(l) == ch;
      });
    };
    EXPECT_TRUE(emu.waitFor(from, switchedOn)) << "channel " << ch;
  }
  EXPECT_EQ(visited, (std::vector<int>{3, 0, 1, 2, 3}));
  dlg.reset();
}

} // namespace
} // namespace dvr
