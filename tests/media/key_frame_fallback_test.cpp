// When a channel drops to its key frames and comes back: only a small unselected tile's channel,
// only after the load has kept it below a third of its frames, for a hold that grows when it keeps
// falling back, and back to every frame only at a key frame.
#include "media/key_frame_fallback.h"

#include <gtest/gtest.h>

#include <functional>

namespace dvr {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kFrame = kSecond / 30;
constexpr int kGroup = 30; // a key frame a second

// A channel at 30 frames a second fed through the fall-back for `seconds`, starting at `from`
// (frame `from / kFrame`): `decodes(t)` says which share of its frames the skipper decodes at t,
// `allowed(t)` whether its tiles may drop. Returns the times at which the mode changed.
struct FedRun {
  std::vector<int64_t> entered;
  std::vector<int64_t> left;
  std::vector<int64_t> leftAtNonKey; // must stay empty
  int64_t end = 0;
};
FedRun feed(KeyFrameFallback &f, int64_t from, double seconds,
         const std::function<double(int64_t)> &decodes,
         const std::function<bool(int64_t)> &allowed) {
  FedRun run;
  double credit = 0;
  const auto frames = static_cast<int64_t>(seconds * 30);
  for (int64_t i = from / kFrame; i < from / kFrame + frames; ++i) {
    const int64_t t = i * kFrame;
    const bool key = i % kGroup == 0;
    const bool was = f.active();
    const bool only = f.keyFramesOnly(t, key, allowed(t));
    if (only && !was)
      run.entered.push_back(t);
    if (!only && was) {
      run.left.push_back(t);
      if (!key)
        run.leftAtNonKey.push_back(t);
    }
    if (!only) {
      credit += decodes(t);
      const bool decoded = credit >= 1;
      if (decoded)
        credit -= 1;
      f.noteJudged(decoded, t);
    }
  }
  run.end = (from / kFrame + frames) * kFrame;
  return run;
}

const auto always = [](int64_t) { return true; };

TEST(KeyFrameFallback, OnlyAStarvedChannelThatMayDropFallsBackAndOnlyForItsHold) {
  struct Case {
    const char *name;
    double share;
    bool allowed;
    bool fallsBack;
  };
  for (const Case &c : {Case{"keeping up with half its frames", 0.5, true, false},
                        Case{"starved to a fifth", 0.2, true, true},
                        Case{"starved but selected", 0.2, false, false}}) {
    SCOPED_TRACE(c.name);
    KeyFrameFallback f;
    const FedRun run = feed(
        f, 0, 14, [&](int64_t) { return c.share; }, [&](int64_t) { return c.allowed; });
    if (!c.fallsBack) {
      EXPECT_TRUE(run.entered.empty());
      continue;
    }
    ASSERT_EQ(run.entered.size(), 1u);
    // Two full windows below a third, then the next frame.
    EXPECT_GE(run.entered[0], 2 * kSecond);
    EXPECT_LE(run.entered[0], 3 * kSecond);
    ASSERT_EQ(run.left.size(), 1u);
    EXPECT_GE(run.left[0] - run.entered[0], 10 * kSecond) << "the first hold";
    EXPECT_LT(run.left[0] - run.entered[0], 10 * kSecond + kSecond) << "the next key frame";
    EXPECT_TRUE(run.leftAtNonKey.empty());
  }
}

TEST(KeyFrameFallback, ASelectedTileLeavesAtTheNextKeyFrameWithoutAPenalty) {
  KeyFrameFallback f;
  const auto starved = [](int64_t) { return 0.2; };
  FedRun run = feed(f, 0, 3.5, starved, always);
  ASSERT_EQ(run.entered.size(), 1u);
  // Selected half a second before a key frame.
  run = feed(f, run.end, 2, starved, [](int64_t) { return false; });
  ASSERT_EQ(run.left.size(), 1u);
  EXPECT_EQ(run.left[0] % (kGroup * kFrame), 0) << "left at a key frame";
  EXPECT_TRUE(run.leftAtNonKey.empty());
  // Unselected again under the same load: back to key frames, with the first hold, not a doubled
  // one.
  run = feed(f, run.end, 25, starved, always);
  ASSERT_GE(run.entered.size(), 1u);
  ASSERT_GE(run.left.size(), 1u);
  EXPECT_LT(run.left[0] - run.entered[0], 11 * kSecond);
}

TEST(KeyFrameFallback, FallingBackAgainSoonDoublesTheHoldUpToItsLimitAndCalmResetsIt) {
  KeyFrameFallback f;
  const auto starved = [](int64_t) { return 0.2; };
  // The load never lets up: every return to full decoding falls back within three seconds.
  const FedRun run = feed(f, 0, 400, starved, always);
  ASSERT_GE(run.entered.size(), 5u);
  ASSERT_TRUE(run.leftAtNonKey.empty());
  std::vector<int64_t> holds;
  for (size_t i = 0; i < run.left.size(); ++i)
    holds.push_back((run.left[i] - run.entered[i]) / kSecond); // the hold, then the key frame
  EXPECT_EQ(holds[0], 10);
  EXPECT_EQ(holds[1], 20);
  EXPECT_EQ(holds[2], 40);
  EXPECT_EQ(holds[3], 80);
  EXPECT_EQ(holds[4], 80) << "the limit";
  // Time in full decoding between holds stays short: never a second fall-back within a hold.
  for (size_t i = 1; i < run.entered.size(); ++i)
    EXPECT_LE(run.entered[i] - run.left[i - 1], 4 * kSecond);

  // The load lifts for more than a minute and comes back: the hold starts again from the first.
  KeyFrameFallback calm;
  FedRun a = feed(calm, 0, 30, starved, always); // falls back twice: the next hold is doubled
  ASSERT_EQ(a.entered.size(), 2u);
  EXPECT_EQ(calm.holdNs(), 20 * kSecond);
  a = feed(calm, a.end, 100, [](int64_t) { return 1.0; }, always);
  EXPECT_TRUE(a.entered.empty());
  ASSERT_EQ(a.left.size(), 1u);
  EXPECT_EQ(calm.holdNs(), 10 * kSecond);
  const FedRun b = feed(calm, a.end, 14, starved, always);
  ASSERT_EQ(b.entered.size(), 1u);
  ASSERT_EQ(b.left.size(), 1u);
  EXPECT_LT(b.left[0] - b.entered[0], 11 * kSecond);
}

} // namespace
} // namespace dvr
