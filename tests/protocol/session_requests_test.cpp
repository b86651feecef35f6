// What a window or a mode queues for its session: the channels of a layout in their order, PTZ
// presses and transport commands in theirs, a bound on what waits, and a newer layout replacing
// one not yet sent; and the records a transport command becomes.

#include "protocol/session_requests.h"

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

TEST(SessionRequests, RequestsKeepTheirOrderWithinTheBoundAndTheNewestLayoutSurvives) {
  SessionRequests q;
  std::vector<SessionRequest> work;
  EXPECT_FALSE(q.takeWork(1ms, work)) << "nothing queued";
  q.setLayout(ChannelsOnScreen::of({0, 1, 2, 3}));
  for (size_t i = 1; i < SessionRequests::kMaxPending; ++i) {
    const SessionRequest r =
        i % 2 ? SessionRequest{PtzRequest{static_cast<int>(i % 16), static_cast<int>(i), 1}}
              : SessionRequest{SearchTransferRequest{static_cast<int32_t>(i)}};
    EXPECT_TRUE(q.push(r));
  }
  EXPECT_FALSE(q.push(PtzRequest{0, 99, 1})) << "one request too many waits";
  EXPECT_FALSE(q.push(RecordedDaysRequest{1393632000}));
  // A layout change on a full queue replaces the one waiting: the newest is what must stream.
  q.setLayout(ChannelsOnScreen::of({4, 5, 6, 7}));
  EXPECT_EQ(channelsOf(q.layout()), (std::vector<int>{4, 5, 6, 7}));
  ASSERT_TRUE(q.takeWork(1ms, work));
  ASSERT_EQ(work.size(), SessionRequests::kMaxPending);
  for (size_t i = 0; i + 1 < work.size(); ++i) {
    if (i % 2 == 0)
      EXPECT_EQ(std::get<PtzRequest>(work[i]).cmd, static_cast<int>(i + 1));
    else
      EXPECT_EQ(std::get<SearchTransferRequest>(work[i]).code, static_cast<int32_t>(i + 1));
  }
  EXPECT_EQ(channelsOf(std::get<LayoutRequest>(work.back()).channels),
            (std::vector<int>{4, 5, 6, 7}));
  EXPECT_FALSE(q.takeWork(1ms, work)) << "taken once";

  // Two layout changes in a row both go out, in order, each with its own channels.
  q.setLayout(ChannelsOnScreen::of({8}));
  q.setLayout(ChannelsOnScreen::of({9}));
  q.push(AllChannelsPlayingNote{});
  q.push(AllChannelsPlayingNote{}); // a recorder completing the logins again adds nothing
  ASSERT_TRUE(q.takeWork(1ms, work));
  ASSERT_EQ(work.size(), 3u);
  EXPECT_EQ(channelsOf(std::get<LayoutRequest>(work[0]).channels), (std::vector<int>{8}));
  EXPECT_EQ(channelsOf(std::get<LayoutRequest>(work[1]).channels), (std::vector<int>{9}));
  EXPECT_TRUE(std::holds_alternative<AllChannelsPlayingNote>(work[2]));

  // A new session starts with nothing waiting but keeps the window's layout.
  EXPECT_TRUE(q.push(PtzRequest{1, 2, 1}));
  q.clearPending();
  EXPECT_FALSE(q.takeWork(1ms, work));
  EXPECT_EQ(channelsOf(q.layout()), (std::vector<int>{9}));
}

TEST(SessionRequests, ATransportCommandBecomesTheRecordOfItsForm) {
  SearchTransferRequest play{1, 1, 1394027130, 0x000F, false};
  SearchTransferRequest pause{16, 16, 1394027130, 0x000F, true};
  tSEARCH_PARAM oldForm{};
  tSEARCH_PARAM2 newForm{};
  fillSearchTransferRecords(play, true, oldForm, newForm);
  EXPECT_EQ(newForm.begin_time, 1394027130);
  EXPECT_EQ(newForm.channel_mask, 0x000F);
  EXPECT_EQ(newForm.cmd, 1);
  fillSearchTransferRecords(pause, true, oldForm, newForm);
  EXPECT_EQ(newForm.channel_mask, 0) << "a pause carries no channels";
  EXPECT_EQ(newForm.cmd, 16);
  oldForm.end_time = 99;
  fillSearchTransferRecords(play, false, oldForm, newForm);
  EXPECT_EQ(oldForm.begin_time, 1394027130);
  EXPECT_EQ(oldForm.end_time, 0) << "the old form is all zero but time and command";
  fillSearchTransferRecords(pause, false, oldForm, newForm);
  EXPECT_EQ(oldForm.begin_time, 0) << "a pause carries no begin time in the old form";
}

} // namespace
} // namespace dvr
