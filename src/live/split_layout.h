#pragma once

#include <vector>

// The live grid's layouts (1, 4, 9, 10 or 16 tiles), its channel groups and the selection rule,
// as pure functions of the layout state and the video box's size. The dialog applies the results
// to its tiles and sends the live transfer requests.
namespace dvr::split {

inline constexpr int kTiles = 16;
inline constexpr int kMargin = 11; // left and bottom margin of the video box
inline constexpr int kGap = 2;     // between tiles

// A tile frame in the video box, origin at the bottom-left corner (row 0 is the top row).
struct Frame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Frame &) const = default;
};

// Whether `mode` is one of the five layouts.
bool isLayout(int mode);

// The frame of slot `slot` of layout `mode` in a box of width x height points. Slots run row by
// row from the top-left; in the 10-tile layout slots 0 to 7 are the small tiles and 8 and 9 the
// large ones. An invalid layout or slot gives an empty frame.
Frame slotFrame(int mode, int slot, float width, float height);

// The same frame with its origin at the top-left corner of the box (as widgets are placed).
Frame toTopLeft(const Frame &frame, int boxHeight);

// The channels that group `group` of layout `mode` shows, in slot order.
std::vector<int> groupChannels(int mode, int group);

// The group that pressing the button of the shown layout `mode` pages to from group `group`.
int nextGroup(int mode, int group);

// How many groups layout `mode` pages through: 16, 4, 2, 2 and 1 for 1, 4, 9, 10 and 16 tiles.
int groupsOf(int mode);

// The group before `group`, after the first one the last (Page Up).
int previousGroup(int mode, int group);

// The next group after `group`, as the layout button pages, that shows at least one of the
// recorder's `channelCount` channels; `group` itself when no other does. A tour uses it so that
// a recorder of four channels is not toured through twelve empty tiles.
int nextGroupWithChannels(int mode, int group, int channelCount);

// Layout state of a live dialog.
struct State {
  int splitMode = 16;     // tiles in the current layout
  int prevSplitMode = 16; // last layout other than 1
  int groupCount = 0;     // group shown; in the single-tile layout the channel shown
  int prevGroupCount = 0; // group to return to from the single-tile layout
};

struct Placement {
  int channel = 0;
  int slot = 0;
  bool operator==(const Placement &) const = default;
};

// What one setSplitMode does to the tiles: hide all or some, then place (frame and show) others.
struct Change {
  bool hideAll = false;
  std::vector<int> hide;
  std::vector<Placement> place;
  bool paged = false; // a group change within a layout (or a return with an explicit group)
  int oldGroup = 0;
  int newGroup = 0;
};

// setSplitMode(layout, channel, group): applies a layout or pages to the next group, and updates
// the state. `channel` is the channel of the single-tile layout; a `group` other than 0 is shown
// as given (the return from the single-tile layout).
Change setSplitMode(State &state, int mode, int channel, int group);

// Pages the shown layout to `group`, which may be any of its groups, group 0 included (the
// layout buttons can only page forward). A group outside the layout's groups changes nothing.
Change showGroup(State &state, int group);

// The channels whose video is switched on after a layout change: splitMode x groupCount and the
// following splitMode - 1 numbers, each taken modulo 16.
std::vector<int> liveTransferChannels(const State &state);

// Whether the selected channel's tile is on screen, so that its red frame is drawn; groups that
// run past channel 15 wrap around to channel 0.
bool selectionOnScreen(const State &state, int selectedChannel);

} // namespace dvr::split
