#pragma once

#include <cstdint>

namespace dvr {

// Whether a channel is decoded at its key frames only. Under a load the processor cannot carry (a
// wall of many tiles on two cores), the frame skipper already drops late frames, spread evenly
// over the channels; when a channel whose tiles are all small and unselected still decodes fewer
// than a third of its frames, it drops to its key frames alone. Its tile then moves once a group
// of pictures, steadily, and the processor it frees goes to the selected and large tiles. A
// channel that may not drop (selected, large, the only tile of a window) never does, and leaves
// the mode at once when it becomes one.
//
// No flapping: the mode lasts a hold time; a channel that has to fall back again soon after it
// left holds twice as long the next time (up to a limit), and a channel that has kept up for a
// while starts again from the first hold. The mode is left only at a key frame, so that the
// frames after it have what they refer to.
class KeyFrameFallback {
public:
  struct Rules {
    int64_t windowNs = 1'000'000'000;   // the decoded share is measured over this
    double enterShare = 1.0 / 3;        // below this share...
    int enterWindows = 2;               // ...for this many windows in a row: key frames only
    int64_t firstHoldNs = 10'000'000'000;
    int64_t maxHoldNs = 80'000'000'000;
    int64_t soonNs = 10'000'000'000; // falling back again within this after leaving doubles
    int64_t calmNs = 60'000'000'000; // keeping up this long brings the hold back to the first
  };

  KeyFrameFallback() : KeyFrameFallback(Rules{}) {}
  explicit KeyFrameFallback(Rules rules) : m_rules(rules), m_holdNs(rules.firstHoldNs) {}

  // Before a frame is judged at nowNs: whether to decode only key frames from this frame on.
  // `key` says whether the frame is a key frame; `allowed` whether the channel's tiles may drop.
  bool keyFramesOnly(int64_t nowNs, bool key, bool allowed);
  // In full decoding, each frame as the skipper judged it: decoded or skipped.
  void noteJudged(bool decoded, int64_t nowNs);

  bool active() const { return m_active; }
  // How long the next fall-back lasts.
  int64_t holdNs() const { return m_holdNs; }

private:
  void enter(int64_t nowNs);
  // `heldOut`: the hold ended (a fall-back soon after counts against it), rather than the channel
  // having become one that may not drop.
  void leave(int64_t nowNs, bool heldOut);

  Rules m_rules;
  bool m_active = false;
  int64_t m_until = 0;      // active: when the hold ends
  int64_t m_leftAt = -1;    // when the mode was last left; -1 never
  int64_t m_holdNs;
  // The current measuring window of full decoding.
  int64_t m_windowStart = -1;
  int m_judged = 0;
  int m_decoded = 0;
  int m_lowWindows = 0; // windows in a row below the share
};

} // namespace dvr
