/*
 * Works out which channels a layout shows, where their tiles go and what a layout change hides and
 * places. setSplitMode() and showGroup() are the functions that alter the State; both page through
 * pageTo(), and the caller applies the returned Change to its tiles. Channel numbers past 15 wrap
 * to 0, so the last group of the 9 and 10 tile layouts fills up with the first channels.
 * prevGroupCount is left to the caller.
 */
#include "live/split_layout.h"

#include <cstddef>

namespace dvr::split {
namespace {

int gridSide(int mode) {
  switch (mode) {
  case 1:
    return 1;
  case 4:
    return 2;
  case 9:
    return 3;
  case 16:
    return 4;
  default:
    return 0;
  }
}

// Sizes are worked out in single precision and truncated toward zero, as the layouts were
// designed; the worked example at 726 x 510 depends on it.
int trunc(float v) { return static_cast<int>(v); }

// 22 is both margins and `gaps` the space between the tiles. In a 726 x 510 box with side 4, tiles
// are 174 x 120 (174.5 and 120.5 truncated); slot 5 is in column 1, row 1, at x = 176 + 11 = 187
// and y = 2 * 122 + 11 = 255. Rows are flipped because y grows upward.
Frame gridFrame(int side, int slot, float width, float height) {
  const auto gaps = static_cast<float>(2 * side - 2);
  const auto n = static_cast<float>(side);
  const int tw = trunc((width - 22.0f - gaps) / n);
  const int th = trunc((height - 22.0f - gaps) / n);
  const int column = slot % side;
  const int row = slot / side;
  return {column * (tw + kGap) + kMargin, (side - 1 - row) * (th + kGap) + kMargin, tw, th};
}

// Two rows of four small tiles above two large ones. At 726 x 510 the small tiles are 174 x 120
// and their lower row starts at y = 255; the large ones are 351 x 242 and end at y = 253, which
// leaves the gap of 2.
Frame tenFrame(int slot, float width, float height) {
  if (slot < 8) {
    const int sw = trunc((width - 22.0f - 6.0f) * 0.25f);
    const int sh = trunc((height - 22.0f - 6.0f) * 0.25f);
    return {(slot % 4) * (sw + kGap) + kMargin, (3 - slot / 4) * (sh + kGap) + kMargin, sw, sh};
  }
  const int bw = trunc((width - 22.0f - 4.0f) * 0.5f + 1.0f);
  const int bh = trunc((height - 22.0f - 4.0f) * 0.5f);
  return {(slot - 8) * (bw + kGap) + kMargin, kMargin, bw, bh};
}

// The second modulo brings negative numbers into range too: -1 becomes 15.
int wrap(int n) { return ((n % kTiles) + kTiles) % kTiles; }

std::vector<Placement> placeGroup(int mode, int group) {
  std::vector<Placement> out;
  if (mode == 10) {
    // Small tiles from the group's first channel up to channel 17 (1 after the wrap), then the
    // two large tiles; group 0 is simply channels 0 to 9.
    const std::vector<int> channels = groupChannels(10, group);
    const int smallCount = static_cast<int>(channels.size()) - 2;
    for (int k = 0; k < static_cast<int>(channels.size()); ++k) {
      out.push_back(
          {channels[static_cast<std::size_t>(k)], k < smallCount ? k : 8 + (k - smallCount)});
    }
    return out;
  }
  for (int v = 0; v < mode; ++v)
    out.push_back({wrap(group * mode + v), v});
  return out;
}

// The paging step of setSplitMode: hides the old group's tiles and places group `next`.
Change pageTo(State &state, int mode, int next) {
  Change change;
  const int old = state.groupCount;
  state.groupCount = next;
  change.paged = true;
  change.oldGroup = old;
  change.newGroup = next;
  if (mode != state.splitMode) {
    // Returning from the single-tile layout: the lone tile belongs to no group of the new
    // layout's numbering, so hiding "the old group" would leave it covering the grid.
    change.hideAll = true;
  } else {
    // Numbers past 15 are skipped, not wrapped. In the 9 tile layout, leaving group 1 hides 9 to
    // 15; channels 0 and 1, also on screen, are placed again by group 0.
    for (int n = old * mode; n < old * mode + mode; ++n) {
      if (n >= 0 && n < kTiles)
        change.hide.push_back(n);
    }
  }
  change.place = placeGroup(mode, next);
  return change;
}

} // namespace

bool isLayout(int mode) { return mode == 10 || gridSide(mode) != 0; }

Frame slotFrame(int mode, int slot, float width, float height) {
  if (!isLayout(mode) || slot < 0 || slot >= mode)
    return {};
  if (mode == 10)
    return tenFrame(slot, width, height);
  return gridFrame(gridSide(mode), slot, width, height);
}

Frame toTopLeft(const Frame &frame, int boxHeight) {
  return {frame.x, boxHeight - frame.y - frame.height, frame.width, frame.height};
}

std::vector<int> groupChannels(int mode, int group) {
  std::vector<int> out;
  if (mode == 10) {
    if (group == 0) {
      for (int c = 0; c < 10; ++c)
        out.push_back(c);
      return out;
    }
    const int j = 10 * group;
    if (j <= 17) {
      for (int k = 0; j + k < 18; ++k)
        out.push_back(wrap(j + k));
    }
    out.push_back(2);
    out.push_back(3);
    return out;
  }
  if (!isLayout(mode))
    return out;
  for (int v = 0; v < mode; ++v)
    out.push_back(wrap(group * mode + v));
  return out;
}

int nextGroup(int mode, int group) { return (group + 1) * mode <= 15 ? group + 1 : 0; }

int groupsOf(int mode) {
  // This check also keeps the loop below finite: with mode 0, nextGroup() would never return to 0.
  if (!isLayout(mode))
    return 0;
  int groups = 1;
  for (int g = nextGroup(mode, 0); g != 0; g = nextGroup(mode, g))
    ++groups;
  return groups;
}

int previousGroup(int mode, int group) {
  const int groups = groupsOf(mode);
  if (groups == 0)
    return 0;
  return group <= 0 ? groups - 1 : group - 1;
}

int nextGroupWithChannels(int mode, int group, int channelCount) {
  int g = group;
  // One full round at most, ending at `group` itself. With 4 tiles and 6 channels, group 1 skips
  // groups 2 (8 to 11) and 3 (12 to 15) and goes to 0.
  for (int step = 0; step < groupsOf(mode); ++step) {
    g = nextGroup(mode, g);
    for (int ch : groupChannels(mode, g)) {
      if (ch < channelCount)
        return g;
    }
  }
  return group;
}

Change setSplitMode(State &state, int mode, int channel, int group) {
  Change change;
  // Group 0 means no group was asked for, so a new layout starts at channel 0, or at `channel` for
  // a single tile. Pressing the shown layout's button pages on instead, and 16 tiles have nothing
  // to page to. Opening channel 9 from group 2 of the 4 tile layout sets groupCount to 9;
  // returning with group 2 places channels 8 to 11.
  if (mode != state.splitMode && group == 0) {
    change.hideAll = true;
    if (mode != 1)
      channel = 0;
    if (mode == 10) {
      change.place = placeGroup(10, 0);
    } else {
      for (int v = 0; v < mode; ++v)
        change.place.push_back({wrap(channel + v), v});
    }
    state.groupCount = channel;
  } else if (mode <= 10) {
    change = pageTo(state, mode, group != 0 ? group : nextGroup(mode, state.groupCount));
  }
  // Must come after pageTo(), which compares the new mode with the old splitMode, and before
  // splitMode is overwritten. Leaving a single tile keeps the earlier layout remembered.
  if (state.splitMode != 1)
    state.prevSplitMode = state.splitMode;
  state.splitMode = mode;
  return change;
}

Change showGroup(State &state, int group) {
  const int mode = state.splitMode;
  if (group < 0 || group >= groupsOf(mode) || mode > 10)
    return {};
  Change change = pageTo(state, mode, group);
  if (mode != 1) // as a press of the layout's button leaves it
    state.prevSplitMode = mode;
  return change;
}

std::vector<int> liveTransferChannels(const State &state) {
  const int first = state.splitMode * state.groupCount;
  const int end = first + state.splitMode;
  std::vector<int> out;
  int n = first;
  do {
    out.push_back(wrap(n));
  } while (++n < end);
  return out;
}

bool selectionOnScreen(const State &state, int selectedChannel) {
  const int first = state.splitMode * state.groupCount;
  const int last = first + state.splitMode;
  if (first <= selectedChannel && selectedChannel < last)
    return true;
  // The selection is tried again one round higher. Group 1 of 9 tiles covers 9 to 17, so channel 1
  // counts as 17 and is on screen, while channel 2 counts as 18 and is not.
  return last >= kTiles && first <= selectedChannel + kTiles && selectedChannel + kTiles < last;
}

} // namespace dvr::split
