// What a window queues for its session: the channels of a layout in their order, PTZ presses in
// theirs, a bound on presses that wait, and a newer layout replacing one not yet sent.

#include "protocol/window_requests.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

using namespace std::chrono_literals;

std::vector<int> channelsOf(const ChannelsOnScreen &c) {
  return {c.channel.begin(), c.channel.begin() + c.count};
}

TEST(ChannelsOnScreen, KeepTheLayoutsOrderAndOnlyRealChannels) {
  struct Case {
    std::vector<int> in, out;
  };
  const Case cases[] = {
      {{9, 10, 11, 12, 13, 14, 15, 0, 1}, {9, 10, 11, 12, 13, 14, 15, 0, 1}}, // 9 tiles, group 1
      {{4, 5, 6, 7}, {4, 5, 6, 7}},
      {{3, -1, 16, 3, 2}, {3, 2}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    const ChannelsOnScreen shown = ChannelsOnScreen::of(c.in);
    EXPECT_EQ(channelsOf(shown), c.out);
    for (int ch = -1; ch <= 16; ++ch) {
      const bool listed = std::find(c.out.begin(), c.out.end(), ch) != c.out.end();
      EXPECT_EQ(shown.contains(ch), listed) << ch;
    }
  }
  EXPECT_EQ(channelsOf(ChannelsOnScreen::firstChannels(16)).size(), 16u);
  EXPECT_EQ(channelsOf(ChannelsOnScreen::firstChannels(3)), (std::vector<int>{0, 1, 2}));
}

TEST(WindowRequests, RequestsKeepTheirOrderWithinTheBoundAndTheNewestLayoutSurvives) {
  using Kind = WindowRequests::Request::Kind;
  WindowRequests q;
  std::vector<WindowRequests::Request> work;
  EXPECT_FALSE(q.takeWork(1ms, work)) << "nothing queued";
  q.setLayout(ChannelsOnScreen::of({0, 1, 2, 3}));
  for (size_t i = 1; i < WindowRequests::kMaxPending; ++i)
    EXPECT_TRUE(q.pushPtz({static_cast<int>(i % 16), static_cast<int>(i), 1}));
  EXPECT_FALSE(q.pushPtz({0, 99, 1})) << "one request too many waits";
  // A layout change on a full queue replaces the one waiting: the newest is what must stream.
  q.setLayout(ChannelsOnScreen::of({4, 5, 6, 7}));
  EXPECT_EQ(channelsOf(q.layout()), (std::vector<int>{4, 5, 6, 7}));
  ASSERT_TRUE(q.takeWork(1ms, work));
  ASSERT_EQ(work.size(), WindowRequests::kMaxPending);
  for (size_t i = 0; i + 1 < work.size(); ++i) {
    EXPECT_EQ(work[i].kind, Kind::Ptz);
    EXPECT_EQ(work[i].ptz.cmd, static_cast<int>(i + 1));
  }
  EXPECT_EQ(work.back().kind, Kind::Layout);
  EXPECT_EQ(channelsOf(work.back().layout), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_FALSE(q.takeWork(1ms, work)) << "taken once";

  // Two layout changes in a row both go out, in order, each with its own channels.
  q.setLayout(ChannelsOnScreen::of({8}));
  q.setLayout(ChannelsOnScreen::of({9}));
  q.allChannelsPlaying();
  q.allChannelsPlaying(); // a recorder completing the logins again adds nothing
  ASSERT_TRUE(q.takeWork(1ms, work));
  ASSERT_EQ(work.size(), 3u);
  EXPECT_EQ(channelsOf(work[0].layout), (std::vector<int>{8}));
  EXPECT_EQ(channelsOf(work[1].layout), (std::vector<int>{9}));
  EXPECT_EQ(work[2].kind, Kind::AllChannelsPlaying);

  // A new session starts with nothing waiting but keeps the window's layout.
  EXPECT_TRUE(q.pushPtz({1, 2, 1}));
  q.clearPending();
  EXPECT_FALSE(q.takeWork(1ms, work));
  EXPECT_EQ(channelsOf(q.layout()), (std::vector<int>{9}));
}

} // namespace
} // namespace dvr
