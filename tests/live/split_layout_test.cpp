/*
 * Checks the arithmetic and state changes behind the tile layouts without creating a window. The
 * geometry tests ask for slot frames directly; the paging tests pass a State through setSplitMode
 * or showGroup and compare both the returned Change, which says what to hide and place, and the
 * State left behind. The order of calls matters, because asking for the current layout again moves
 * on by one group. Groups that run past channel 15 continue at channel 0. The Bitmask tests stand
 * apart and cover bits 0 to 31.
 */
#include "live/bitmask.h"
#include "live/split_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace dvr::split {
namespace {

// Both ends are included: range(4, 7) gives 4, 5, 6, 7.
std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i)
    v.push_back(i);
  return v;
}

// Keeps the order of the placements but drops their slots, so a test that also cares where a tile
// lands compares c.place itself.
std::vector<int> channelsOf(const Change &c) {
  std::vector<int> v;
  for (const auto &p : c.place)
    v.push_back(p.channel);
  return v;
}

// The worked example of a 726 x 510 video box, every slot of every layout.
TEST(SplitGeometry, WorkedExampleAt726x510) {
  // Frames are x, y, width, height with y counted from the bottom, so slot 0, at the top left, has
  // the large y. An 11 point border leaves 704 x 488, and 2 points separate tiles: for 9 tiles
  // (704 - 4) / 3 gives 233 and (488 - 4) / 3 gives 161, both rounded down. In the 10-tile layout
  // the two large tiles are 242 high, two small rows of 120 and the gap between them.
  struct Case {
    int mode;
    int slot;
    Frame frame;
  };
  const Case cases[] = {
      {1, 0, {11, 11, 704, 488}},     {4, 0, {11, 256, 351, 243}},   {4, 1, {364, 256, 351, 243}},
      {4, 2, {11, 11, 351, 243}},     {4, 3, {364, 11, 351, 243}},   {9, 0, {11, 337, 233, 161}},
      {9, 1, {246, 337, 233, 161}},   {9, 2, {481, 337, 233, 161}},  {9, 3, {11, 174, 233, 161}},
      {9, 4, {246, 174, 233, 161}},   {9, 5, {481, 174, 233, 161}},  {9, 6, {11, 11, 233, 161}},
      {9, 7, {246, 11, 233, 161}},    {9, 8, {481, 11, 233, 161}},   {16, 0, {11, 377, 174, 120}},
      {16, 1, {187, 377, 174, 120}},  {16, 2, {363, 377, 174, 120}}, {16, 3, {539, 377, 174, 120}},
      {16, 4, {11, 255, 174, 120}},   {16, 7, {539, 255, 174, 120}}, {16, 9, {187, 133, 174, 120}},
      {16, 10, {363, 133, 174, 120}}, {16, 12, {11, 11, 174, 120}},  {16, 15, {539, 11, 174, 120}},
      {10, 0, {11, 377, 174, 120}},   {10, 3, {539, 377, 174, 120}}, {10, 4, {11, 255, 174, 120}},
      {10, 7, {539, 255, 174, 120}},  {10, 8, {11, 11, 351, 242}},   {10, 9, {364, 11, 351, 242}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(slotFrame(c.mode, c.slot, 726, 510), c.frame) << c.mode << " tiles, slot " << c.slot;
  }
  // Top-left origin, as widgets are placed: the top row starts 11 points from the top too.
  EXPECT_EQ(toTopLeft(slotFrame(4, 0, 726, 510), 510), (Frame{11, 11, 351, 243}));
  // 510 - 11 - 120 = 379: the flip has to subtract the tile's height as well as its y.
  EXPECT_EQ(toTopLeft(slotFrame(16, 15, 726, 510), 510), (Frame{539, 379, 174, 120}));
}

TEST(SplitGeometry, InvalidLayoutOrSlotGivesNoFrame) {
  // 5 is not a layout, and slots run from 0 to one less than the number of tiles. The empty Frame
  // is the answer for both kinds of bad input.
  EXPECT_EQ(slotFrame(5, 0, 726, 510), Frame{});
  EXPECT_EQ(slotFrame(4, 4, 726, 510), Frame{});
  EXPECT_EQ(slotFrame(10, -1, 726, 510), Frame{});
}

TEST(SplitGroups, FourTilesPageThroughFourGroupsAndBack) {
  State s;
  std::vector<std::vector<int>> shown;
  // The first press leaves the 16-tile layout a fresh State starts in and shows group 0; the four
  // after it page, and the last of them wraps from group 3 to 0.
  for (int press = 0; press < 5; ++press)
    shown.push_back(channelsOf(setSplitMode(s, 4, 0, 0)));
  EXPECT_EQ(shown[0], range(0, 3));
  EXPECT_EQ(shown[1], range(4, 7));
  EXPECT_EQ(shown[2], range(8, 11));
  EXPECT_EQ(shown[3], range(12, 15));
  EXPECT_EQ(shown[4], range(0, 3));
  EXPECT_EQ(s.groupCount, 0);
  EXPECT_EQ(s.splitMode, 4);
}

TEST(SplitGroups, PagingHidesTheOldGroupAndPlacesTheNewOne) {
  State s;
  setSplitMode(s, 4, 0, 0);
  const Change c = setSplitMode(s, 4, 0, 0);
  EXPECT_FALSE(c.hideAll);
  EXPECT_EQ(c.hide, range(0, 3));
  // Each pair is channel, then slot: the second group's channels 4 to 7 take over slots 0 to 3.
  EXPECT_EQ(c.place, (std::vector<Placement>{{4, 0}, {5, 1}, {6, 2}, {7, 3}}));
  EXPECT_TRUE(c.paged);
  EXPECT_EQ(c.oldGroup, 0);
  EXPECT_EQ(c.newGroup, 1);
}

TEST(SplitGroups, NineAndTenTileGroupOne) {
  State nine;
  setSplitMode(nine, 9, 0, 0);
  // Group 1 starts at channel 9 and needs nine channels, 9 to 17; 16 and 17 wrap to 0 and 1, so
  // every slot is filled.
  EXPECT_EQ(channelsOf(setSplitMode(nine, 9, 0, 0)),
            (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 0, 1}));
  EXPECT_EQ(liveTransferChannels(nine), (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 0, 1}));

  State ten;
  const Change first = setSplitMode(ten, 10, 0, 0);
  EXPECT_EQ(first.place,
            (std::vector<Placement>{
                {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}));
  const Change second = setSplitMode(ten, 10, 0, 0);
  // Channels 10-15, 0 and 1 small; 2 and 3 large.
  EXPECT_EQ(
      second.place,
      (std::vector<Placement>{
          {10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {0, 6}, {1, 7}, {2, 8}, {3, 9}}));
  EXPECT_EQ(liveTransferChannels(ten), (std::vector<int>{10, 11, 12, 13, 14, 15, 0, 1, 2, 3}));
  EXPECT_EQ(channelsOf(setSplitMode(ten, 10, 0, 0)), range(0, 9));
}

TEST(SplitGroups, SingleTilePagesThroughAllSixteenChannels) {
  State s;
  // With a single tile the group number is the channel number, so the third argument picks channel
  // 5 directly. It is passed as 0 in the later calls, which page and do not jump to channel 0.
  EXPECT_EQ(channelsOf(setSplitMode(s, 1, 5, 0)), std::vector<int>{5});
  for (int expected = 6; expected < 16; ++expected) {
    EXPECT_EQ(channelsOf(setSplitMode(s, 1, 0, 0)), std::vector<int>{expected});
  }
  const Change wrap = setSplitMode(s, 1, 0, 0);
  EXPECT_EQ(wrap.hide, std::vector<int>{15});
  EXPECT_EQ(channelsOf(wrap), std::vector<int>{0});
  EXPECT_EQ(liveTransferChannels(s), std::vector<int>{0});
}

TEST(SplitGroups, SixteenTilesAgainChangesNoTileButKeepsAllOnForTransfer) {
  State s;
  // A fresh State is already in this layout and it has one group, so the Change comes back empty.
  // The transfer list must still name all channels, which is why it is taken from the State and
  // not from the Change.
  const Change c = setSplitMode(s, 16, 0, 0);
  EXPECT_FALSE(c.hideAll);
  EXPECT_TRUE(c.hide.empty());
  EXPECT_TRUE(c.place.empty());
  EXPECT_EQ(liveTransferChannels(s), range(0, 15));
}

TEST(SplitGroups, PrevSplitModeNeverBecomesOne) {
  State s;
  setSplitMode(s, 4, 0, 0);
  setSplitMode(s, 1, 3, 0);
  // prevSplitMode is where the single tile returns to. If it could become 1, leaving the single
  // tile would lead back to the single tile.
  EXPECT_EQ(s.prevSplitMode, 4);
  setSplitMode(s, 1, 0, 0);
  EXPECT_EQ(s.prevSplitMode, 4);
  EXPECT_EQ(s.groupCount, 4) << "the single-tile layout paged to the next channel";
  setSplitMode(s, 9, 0, 0);
  EXPECT_EQ(s.prevSplitMode, 4) << "leaving the single-tile layout keeps the layout before it";
  setSplitMode(s, 16, 0, 0);
  EXPECT_EQ(s.prevSplitMode, 9);
}

TEST(SplitGroups, ReturnFromSingleTileToAGroupHidesTheLoneTile) {
  // 4 tiles, group 1; the lone tile paged on to channel 12, which group 1 does not hold.
  State s;
  setSplitMode(s, 4, 0, 0);
  setSplitMode(s, 4, 0, 0);
  // The group is saved by the caller before the single tile opens, because groupCount then holds a
  // channel number and the 1 would be lost.
  s.prevGroupCount = s.groupCount;
  setSplitMode(s, 1, 5, 0);
  for (int i = 0; i < 7; ++i)
    setSplitMode(s, 1, 0, 0);
  ASSERT_EQ(s.groupCount, 12);
  // The last argument is the saved group. Channel 12 belongs to group 3, so hiding just the tiles
  // of group 1 would leave the lone tile on screen; hideAll covers it.
  const Change back = setSplitMode(s, s.prevSplitMode, 12, s.prevGroupCount);
  EXPECT_TRUE(back.hideAll);
  EXPECT_EQ(channelsOf(back), range(4, 7));
  EXPECT_EQ(s.splitMode, 4);
  EXPECT_EQ(s.groupCount, 1);
}

TEST(SplitSelection, FrameRuleWithWrapAround) {
  struct Case {
    int mode, group, selected;
    bool onScreen;
  };
  // A group covers mode * group up to mode * group + mode - 1. A channel is on screen if it or
  // itself plus 16 falls in that span: for 10 tiles, group 1, the span is 10 to 19, so channel 3
  // (19) is in and 4 (20) is out.
  const Case cases[] = {
      {9, 1, 1, true},  // 1 + 16 = 17 lies within 9..17
      {9, 1, 2, false}, // 18 does not
      {9, 1, 9, true},   {9, 1, 8, false},  {9, 0, 8, true},   {9, 0, 9, false}, {10, 1, 3, true},
      {10, 1, 4, false}, {10, 1, 10, true}, {4, 3, 15, true},  {4, 3, 0, false}, {4, 0, 4, false},
      {1, 7, 7, true},   {1, 7, 8, false},  {16, 0, 15, true}, {16, 0, 0, true},
  };
  for (const auto &c : cases) {
    State s;
    s.splitMode = c.mode;
    s.groupCount = c.group;
    EXPECT_EQ(selectionOnScreen(s, c.selected), c.onScreen)
        << c.mode << " tiles, group " << c.group << ", channel " << c.selected;
  }
}

TEST(Bitmask, BitsOutsideTheRangeAreIgnored) {
  Bitmask m;
  m.setBit(true, 32);
  m.setBit(true, -1);
  EXPECT_EQ(m.mask(), 0u);
  m.setBit(true, 31);
  m.setBit(true, 0);
  EXPECT_EQ(m.mask(), 0x80000001u);
  EXPECT_TRUE(m.getBit(31));
  EXPECT_FALSE(m.getBit(32));
  EXPECT_FALSE(m.getBit(-1));
  m.setBit(false, 31);
  EXPECT_EQ(m.mask(), 1u);
  // isMatch compares a bit with the wanted value. An index out of range fails even when false is
  // wanted, although getBit answers false there.
  EXPECT_TRUE(m.isMatch(false, 5));
  EXPECT_FALSE(m.isMatch(false, 0));
  EXPECT_FALSE(m.isMatch(false, 40)) << "outside the range nothing matches";
}

TEST(Bitmask, AllMatchOverARange) {
  Bitmask m;
  for (int i = 0; i < 16; ++i)
    m.setBit(true, i);
  // The end is exclusive: bits 0 to 15 are set, so an end of 16 matches and an end of 17 takes in
  // the clear bit 16.
  EXPECT_TRUE(m.isAllMatch(true, 0, 16));
  EXPECT_FALSE(m.isAllMatch(true, 0, 17));
  EXPECT_TRUE(m.isAllMatch(false, 16, 31));
  EXPECT_TRUE(m.isAllMatch(true, 9, 3)) << "an empty range matches";
  EXPECT_FALSE(m.isAllMatch(true, 0, 32)) << "an end outside 0..31";
  EXPECT_FALSE(m.isAllMatch(true, -1, 4));
}

} // namespace
} // namespace dvr::split

namespace dvr::split {
namespace {

TEST(SplitGroups, GroupCountsAndPagingBackward) {
  struct Case {
    int mode, groups, previousOfFirst;
  };
  // The number of groups is 16 divided by the tiles, rounded up, so 9 tiles need 2. Going back
  // from group 0 lands on the last group. An unknown layout has no groups, and its previous group
  // is 0.
  const Case cases[] = {{1, 16, 15}, {4, 4, 3}, {9, 2, 1}, {10, 2, 1}, {16, 1, 0}, {5, 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(groupsOf(c.mode), c.groups) << c.mode;
    EXPECT_EQ(previousGroup(c.mode, 0), c.previousOfFirst) << c.mode;
  }
  EXPECT_EQ(previousGroup(4, 2), 1);
  EXPECT_EQ(previousGroup(1, 7), 6);
}

TEST(SplitGroups, ShowGroupReachesAnyGroupAsTheButtonWould) {
  State s;
  setSplitMode(s, 4, 0, 0);
  setSplitMode(s, 4, 0, 0);
  setSplitMode(s, 4, 0, 0);
  ASSERT_EQ(s.groupCount, 2);
  // Back to group 0, which the button's group argument cannot name.
  const Change back = showGroup(s, 0);
  EXPECT_TRUE(back.paged);
  EXPECT_EQ(back.hide, range(8, 11));
  EXPECT_EQ(channelsOf(back), range(0, 3));
  EXPECT_EQ(s.groupCount, 0);
  EXPECT_EQ(s.prevSplitMode, 4);
  EXPECT_EQ(liveTransferChannels(s), range(0, 3));

  // Four tiles have groups 0 to 3, so both neighbours of that range are refused and the State
  // stays as it was.
  for (int group : {-1, 4}) {
    const State before = s;
    const Change none = showGroup(s, group);
    EXPECT_FALSE(none.paged) << group;
    EXPECT_TRUE(none.place.empty()) << group;
    EXPECT_EQ(s.groupCount, before.groupCount) << group;
  }
  State sixteen;
  EXPECT_FALSE(showGroup(sixteen, 0).paged) << "the 16-tile layout has nothing to page";

  State single;
  setSplitMode(single, 1, 3, 0);
  EXPECT_EQ(channelsOf(showGroup(single, 15)), std::vector<int>{15});
  EXPECT_EQ(single.groupCount, 15);
}

// A tour skips groups that show none of the recorder's channels.
TEST(SplitGroups, TourSkipsGroupsWithoutChannels) {
  struct Case {
    int mode, group, channelCount, next;
  };
  // With 4 tiles and 6 channels, groups 2 and 3 are empty, so group 1 is followed by 0. Wrapped
  // channels count too: 9 tiles, group 1 also holds channels 0 and 1, so a recorder with 8
  // channels still has something to show there. When no other group qualifies, the tour stays put.
  const Case cases[] = {
      {4, 0, 16, 1}, {4, 3, 16, 0}, {4, 0, 4, 0},   {4, 1, 6, 0},   {1, 3, 4, 0}, {1, 2, 4, 3},
      {9, 0, 8, 1},  {10, 0, 4, 1}, {16, 0, 16, 0}, {1, 15, 16, 0}, {4, 0, 1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(nextGroupWithChannels(c.mode, c.group, c.channelCount), c.next)
        << c.mode << " tiles, group " << c.group << ", " << c.channelCount << " channels";
  }
}

} // namespace
} // namespace dvr::split
