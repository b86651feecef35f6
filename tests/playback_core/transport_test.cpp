/*
 * Checks the playback controls from a button press to the record sent to the recorder. A numeric
 * state code ties the parts together: a press turns one code into the next, and the code in turn
 * selects the label, the enabled buttons, the direction of the clock and the command byte. The
 * time tests cover turning a picked day and time into 32-bit seconds, and choosing one clock time
 * from several channels. The transfer tests fill an old or a new form of record and follow a
 * channel mask that is carried from one command to the next.
 */
#include "playback_core/playback_time.h"
#include "playback_core/search_transfer.h"
#include "playback_core/transport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace dvr::transport {
namespace {

using enum TransportButton;
using Dir = ClockDirection;

// Turns a missing label into a visible marker, so that the tables can tell "leave the label as it
// is" from a real text.
std::string labelOf(int32_t code) {
  const auto label = controlsFor(code).label;
  return label ? std::string(*label) : std::string("(unchanged)");
}

TEST(Transport, EveryStateHasItsLabelButtonsAndClockDirection) {
  struct Row {
    int32_t code;
    const char *label;
    bool rewindAndFastForward;
    bool frameSteps;
    Dir direction;
  };
  const Row rows[] = {
      {0, "Stopped", false, false, Dir::Still},
      {1, "Play (X1)", true, false, Dir::Forward},
      {2, "REW X1", true, false, Dir::Reverse},
      {3, "FF X1", true, false, Dir::Forward},
      {4, "(unchanged)", false, true, Dir::Forward},
      {5, "(unchanged)", false, true, Dir::Reverse},
      {8, "REW X2", true, false, Dir::Reverse},
      {9, "REW X4", true, false, Dir::Reverse},
      {10, "REW X8", true, false, Dir::Reverse},
      {11, "FF X2", true, false, Dir::Forward},
      {12, "FF X4", true, false, Dir::Forward},
      {13, "FF X8", true, false, Dir::Forward},
      {14, "REW X16", true, false, Dir::Reverse},
      {15, "FF X16", true, false, Dir::Forward},
      {16, "Paused", false, true, Dir::Still},
      {17, "REW X32", true, false, Dir::Reverse},
      // Codes no state has: no label change, nothing enabled, the clock stands still.
      {6, "(unchanged)", false, false, Dir::Still},
      {18, "(unchanged)", false, false, Dir::Still},
      {-1, "(unchanged)", false, false, Dir::Still},
  };
  for (const Row &r : rows) {
    const TransportControls c = controlsFor(r.code);
    EXPECT_EQ(labelOf(r.code), r.label) << r.code;
    EXPECT_EQ(c.rewindAndFastForward, r.rewindAndFastForward) << r.code;
    EXPECT_EQ(c.frameSteps, r.frameSteps) << r.code;
    EXPECT_EQ(clockDirection(r.code), r.direction) << r.code;
    // Moving is wider than having a clock direction: everything but stopped and paused counts, so
    // the unknown codes 6, 18 and -1 are expected to move although their clock stands still.
    EXPECT_EQ(transportMoves(r.code), r.code != 0 && r.code != 16) << r.code;
  }
}

TEST(Transport, ButtonTableFromEveryState) {
  const int32_t allStates[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  // Spells out the expected table by hand, independent of codeAfterPress, so that every pair of
  // button and state is compared. An empty result means that the press does nothing in that state.
  auto expected = [](TransportButton b, int32_t from) -> std::optional<int32_t> {
    // Play starts normal playback from these four states and pauses from every other one, normal
    // playback included.
    const bool stillOrStep = from == 0 || from == 4 || from == 5 || from == 16;
    switch (b) {
    case Play:
      return stillOrStep ? 1 : 16;
    case Rewind:
      // Stopped and paused refuse winding, but the frame steps 4 and 5 do not: they fall through
      // to the first speed, even though controlsFor reports the winding buttons as off there.
      if (from == 0 || from == 16)
        return std::nullopt;
      if (from == 2)
        return 8;
      if (from == 8)
        return 9;
      if (from == 9)
        return 10;
      // The codes do not follow the speeds in one run: X8 is 10, while X16 is 14, because 11 to 13
      // belong to fast forward.
      if (from == 10)
        return 14;
      // Reached from play, from a frame step and from any fast forward speed, and also from 14 and
      // 17, so a press at the top of the ladder starts again at X1.
      return 2;
    case FastForward:
      if (from == 0 || from == 16)
        return std::nullopt;
      if (from == 3)
        return 11;
      if (from == 11)
        return 12;
      if (from == 12)
        return 13;
      if (from == 13)
        return 15;
      return 3;
    case FrameBack:
      // A frame step needs a picture that is already held, so it works from paused or from another
      // step in either direction, but not from stopped.
      return from == 4 || from == 5 || from == 16 ? std::optional<int32_t>(5) : std::nullopt;
    case FrameForward:
      return from == 4 || from == 5 || from == 16 ? std::optional<int32_t>(4) : std::nullopt;
    }
    // Every button returns inside the switch; this line only gives the lambda a result for a value
    // outside the enumeration.
    return std::nullopt;
  };
  for (TransportButton b : {Play, Rewind, FastForward, FrameBack, FrameForward}) {
    for (int32_t from : allStates) {
      EXPECT_EQ(codeAfterPress(b, from), expected(b, from))
          << "button " << static_cast<int>(b) << " from " << from;
    }
  }
}

// Sequences of presses a user makes, with the label after each press.
TEST(Transport, PressSequencesGiveTheLabelsAUserSees) {
  struct Case {
    const char *name;
    int32_t start;
    std::vector<TransportButton> presses;
    // Runs parallel to presses: labels[i] is what shows after presses[i], so both lists must have
    // the same length.
    std::vector<const char *> labels;
  };
  const Case cases[] = {
      {"rewind six times from play",
       kPlayX1,
       {Rewind, Rewind, Rewind, Rewind, Rewind, Rewind},
       {"REW X1", "REW X2", "REW X4", "REW X8", "REW X16", "REW X1"}},
      {"fast forward six times from play",
       kPlayX1,
       {FastForward, FastForward, FastForward, FastForward, FastForward, FastForward},
       {"FF X1", "FF X2", "FF X4", "FF X8", "FF X16", "FF X1"}},
      {"fast forward during REW X4", kRewX4, {FastForward}, {"FF X1"}},
      {"rewind during FF X16", kFfX16, {Rewind}, {"REW X1"}},
      {"play during FF X8, then again", kFfX8, {Play, Play}, {"Paused", "Play (X1)"}},
      {"frame steps while paused keep the label",
       kPaused,
       {FrameForward, FrameBack, FrameForward},
       {"Paused", "Paused", "Paused"}},
  };
  for (const Case &c : cases) {
    int32_t code = c.start;
    std::string label = labelOf(code);
    for (size_t i = 0; i < c.presses.size(); ++i) {
      const auto next = codeAfterPress(c.presses[i], code);
      // Has to be an ASSERT, since the next line dereferences the result and an empty one must end
      // the test here.
      ASSERT_TRUE(next) << c.name << " press " << i;
      code = *next;
      // The old label stays when the new code has none. From paused, a frame step goes to code 4,
      // which carries no label, so "Paused" remains on screen.
      if (auto l = controlsFor(code).label)
        label = std::string(*l);
      EXPECT_EQ(label, c.labels[i]) << c.name << " press " << i;
    }
  }
  // A frame step leaves both frame buttons on and the winding buttons off.
  const TransportControls step = controlsFor(*codeAfterPress(FrameForward, kPaused));
  EXPECT_TRUE(step.frameSteps);
  EXPECT_FALSE(step.rewindAndFastForward);
  EXPECT_EQ(*codeAfterPress(FrameForward, kPaused), 4);
}

TEST(Transport, GoToDuringNormalPlaybackIsSentAsCommandZero) {
  for (int32_t current : {0, 1, 2, 3, 4, 5, 8, 12, 15, 16}) {
    // Asking for normal playback while it already runs gives byte 0, the same byte as the stopped
    // code; from any other state it gives 1.
    EXPECT_EQ(commandByte(kPlayX1, current), current == kPlayX1 ? 0 : 1) << current;
  }
  // Only the go-to code is rewritten; every other code is its own command byte.
  for (int32_t code : {0, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) {
    EXPECT_EQ(commandByte(code, kPlayX1), code);
    // Repeating the current code is not enough to have it rewritten; that happens for normal
    // playback alone.
    EXPECT_EQ(commandByte(code, code), code);
  }
}

TEST(Transport, PressesThatReachASpeed) {
  struct Case {
    int32_t target, from;
    // An empty list means the target is already reached, while nullopt means that no presses lead
    // there.
    std::optional<std::vector<TransportButton>> presses;
  };
  // The first row names its element type because an empty list leaves nothing to deduce it from.
  // Winding is refused while paused, so FF X2 from there begins with Play: 16, 1, 3, 11. Leaving
  // REW X2 for normal playback takes two presses of Play, the first of which only pauses.
  const Case cases[] = {
      {kPlayX1, kPlayX1, std::vector<TransportButton>{}},
      {kPlayX1, kPaused, std::vector{Play}},
      {kFfX4, kPlayX1, std::vector{FastForward, FastForward, FastForward}},
      {kFfX16, kPlayX1,
       std::vector{FastForward, FastForward, FastForward, FastForward, FastForward}},
      {kRewX1, kPlayX1, std::vector{Rewind}},
      {kRewX8, kPlayX1, std::vector{Rewind, Rewind, Rewind, Rewind}},
      {kPlayX1, kRewX2, std::vector{Play, Play}},
      {kFfX2, kPaused, std::vector{Play, FastForward, FastForward}},
      {kPaused, kFfX8, std::vector{Play}},
      // Not reachable by pressing play, rewind or fast forward.
      {kStopped, kPlayX1, std::nullopt},
      {kRewX32, kPlayX1, std::nullopt},
      {kFrameForward, kPaused, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pressesToReach(c.target, c.from), c.presses) << c.target << " from " << c.from;
  }
}

TEST(Transport, PlayButtonImages) {
  // One face goes through the whole sequence, so the order of the calls matters: showOtherImage
  // sets the pause image however often it is called, while exchange flips whichever image is up.
  PlayButtonFace face;
  EXPECT_TRUE(face.showsPlayImage());
  face.showOtherImage(); // go-to: the pause image comes up
  EXPECT_FALSE(face.showsPlayImage());
  face.showOtherImage(); // a second go-to leaves it
  EXPECT_FALSE(face.showsPlayImage());
  face.exchange(); // play pressed: pause -> play
  EXPECT_TRUE(face.showsPlayImage());
  face.exchange();
  EXPECT_FALSE(face.showsPlayImage());
}

TEST(TransportTime, GoToTime) {
  struct Case {
    // The day is its midnight in Unix seconds and the rest is added on: 1393977600 + 13 * 3600 +
    // 45 * 60 + 30 = 1394027130. The fields are 64 bits wide so that the range check sees the full
    // sum. With 2^50 hours, a sum cut to 32 bits would be 0 and pass for a valid time.
    int64_t day, h, m, s;
    std::optional<int32_t> t;
  };
  const Case cases[] = {
      {1393977600, 13, 45, 30, 1394027130}, // 2014-03-05 13:45:30
      {1393977600, 0, 0, 0, 1393977600},
      {0, 1, 2, 3, 3723},                 // no day picked: 1970-01-01
      {1393977600, 25, 0, 0, 1394067600}, // out of range hours shift into the next day
      {1393977600, 0, -1, 0, 1393977540}, // negative minutes shift backwards
      {1393977600, 0, 0, 90, 1393977690},
      {2147400000, 23, 59, 59, std::nullopt}, // beyond 2038-01-19 03:14:07
      {0, -600000, 0, 0, std::nullopt},       // before 1901-12-13
      {0, int64_t{1} << 50, 0, 0, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(goToTime(c.day, c.h, c.m, c.s), c.t)
        << c.day << " " << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST(TransportTime, ClockFollowsTheDirectionOfPlay) {
  struct Case {
    // One time per channel, where 0 means that the channel has none. Forward play shows the latest
    // time and reverse the earliest, skipping zeros, so {0, 0, 250, 100} gives 100 in reverse and
    // not 0. With no time at all the clock shows 0.
    std::vector<int32_t> times;
    int32_t code;
    int32_t shown;
  };
  const Case cases[] = {
      {{100, 300, 0, 200}, kPlayX1, 300},
      {{100, 300, 0, 200}, kFfX16, 300},
      {{100, 300, 0, 200}, kFrameForward, 300},
      {{100, 300, 0, 200}, kRewX4, 100},
      {{300, 100, 0, 200}, kFrameBack, 100},
      {{300, 100, 0, 200}, kPaused, 300},
      {{300, 100, 0, 200}, kStopped, 300},
      {{0, 0, 250, 100}, kPaused, 250}, // still: the first channel that has a time
      {{0, 0, 250, 100}, kRewX1, 100},
      {{0, 0, 250, 100}, 42, 250}, // an unknown code counts as still
      {{0, 0, 0, 0}, kPlayX1, 0},
      {{}, kPlayX1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(playbackClockTime(c.times, c.code), c.shown) << c.code;
  }
}

TEST(SearchTransfer, LayoutGroups) {
  struct Case {
    int splitMode, group;
    // Bit n stands for channel n. A group starts at splitMode * group and wraps past channel 15:
    // ten tiles in group 1 cover 10 to 19, which become 10 to 15 and 0 to 3. A split of 0 selects
    // nothing.
    uint32_t mask;
  };
  const Case cases[] = {
      {16, 0, 0xFFFF}, {9, 0, 0x01FF},  {9, 1, 0xFE03}, // 9 to 15, then 0 and 1
      {4, 3, 0xF000},  {10, 1, 0xFC0F},                 // 10 to 15, then 0 to 3
      {1, 5, 0x0020},  {1, 15, 0x8000}, {0, 3, 0x0000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(layoutChannelMask(c.splitMode, c.group), c.mask) << c.splitMode << "/" << c.group;
  }
}

TEST(SearchTransfer, NewFormAsksOnlyForConnectedChannels) {
  // A 4-channel recorder in the 16-tile layout.
  std::array<bool, kChannels> connected{};
  for (int ch = 0; ch < 4; ++ch)
    connected[static_cast<size_t>(ch)] = true;
  // Passed to each request below and changed by it, so the value left by one command is the
  // starting point of the next.
  uint32_t mask = 0xFFFF;
  tSEARCH_PARAM oldForm{};
  tSEARCH_PARAM2 newForm{};

  // The first argument is the state asked for, which decides whether channels and a time go along;
  // the second is the value that ends up in cmd.
  fillSearchTransferRecords(searchTransferRequest(kPaused, kPaused, 0, true, connected, mask), true,
                            oldForm, newForm);
  EXPECT_EQ(mask, 0x000Fu) << "channels without a connection leave the mask for good";
  EXPECT_EQ(newForm.channel_mask, 0) << "a pause carries no channels";
  EXPECT_EQ(newForm.cmd, kPaused);

  fillSearchTransferRecords(searchTransferRequest(kPlayX1, 1, 1394027130, true, connected, mask),
                            true, oldForm, newForm);
  EXPECT_EQ(newForm.channel_mask, 0x0000000F);
  EXPECT_EQ(newForm.begin_time, 1394027130);
  EXPECT_EQ(newForm.end_time, 0);
  EXPECT_EQ(newForm.is_seek, 0);
  EXPECT_EQ(newForm.is_iframe_only, 0);
  // oldForm started zeroed and both commands so far were nonzero, so a stray write to its cmd
  // would show here.
  EXPECT_EQ(oldForm.cmd, 0) << "the old record is not touched by the new form";

  // A layout change sets its group again; the next command removes the unconnected ones again.
  mask = layoutChannelMask(9, 1);
  fillSearchTransferRecords(searchTransferRequest(kFfX2, kFfX2, 0, true, connected, mask), true,
                            oldForm, newForm);
  // The group mask 0xFE03 names channels 9 to 15, 0 and 1; of these only 0 and 1 are among the
  // four connected, which leaves 0x0003.
  EXPECT_EQ(newForm.channel_mask, 0x00000003);
}

TEST(SearchTransfer, OldFormCarriesTimeAndCommandOnly) {
  std::array<bool, kChannels> connected{};
  connected[0] = true;
  uint32_t mask = 0xFFFF;
  tSEARCH_PARAM oldForm{};
  // Nonzero leftovers, so that the zeros expected below prove the fields are cleared and not
  // merely untouched.
  oldForm.end_time = 99;
  oldForm.reserved1 = 7;
  oldForm.tv.tv_sec = 1234;
  tSEARCH_PARAM2 newForm{};

  // Normal playback goes out here with command 0, the byte commandByte gives for a go-to during
  // playback, and the begin time must still be filled in.
  fillSearchTransferRecords(searchTransferRequest(kPlayX1, 0, 1394027130, false, connected, mask),
                            false, oldForm, newForm);
  EXPECT_EQ(oldForm.begin_time, 1394027130);
  EXPECT_EQ(oldForm.cmd, 0);
  EXPECT_EQ(oldForm.end_time, 0);
  EXPECT_EQ(oldForm.reserved1, 0);
  EXPECT_EQ(oldForm.tv.tv_sec, 0);
  // Only channel 0 is connected, so the new form would have cut this mask to 0x0001.
  EXPECT_EQ(mask, 0xFFFFu) << "the old form names no channels";

  fillSearchTransferRecords(
      searchTransferRequest(kPaused, kPaused, 1394027130, false, connected, mask), false, oldForm,
      newForm);
  // The request was given a time and the record still held one from the call before, so 0 shows
  // that the pause both ignores the argument and overwrites the old value.
  EXPECT_EQ(oldForm.begin_time, 0) << "a pause carries no begin time";
  EXPECT_EQ(oldForm.cmd, kPaused);
}

} // namespace
} // namespace dvr::transport
