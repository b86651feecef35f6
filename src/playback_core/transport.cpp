/*
 * Answers questions about playback states from one table and treats button presses as moves
 * between states. Label, buttons, direction and rate come from a state's row in kStates; the
 * result of a press comes from the step ladders and a switch. pressesToReach searches over
 * codeAfterPress, so a changed ladder changes the paths it finds too. Nothing is kept between
 * calls: the caller passes in the current state.
 */
#include "playback_core/transport.h"

#include <array>
#include <deque>
#include <utility>

namespace dvr::transport {
namespace {

struct StateRow {
  int32_t code;
  std::string_view label; // empty: the label stays as it was
  ClockDirection direction;
  bool rewindAndFastForward;
  bool frameSteps;
  int rate; // recorder seconds per second of play, negative backwards; frame steps move one
};

using enum ClockDirection;

constexpr StateRow kStates[] = {
    {kStopped, "Stopped", Still, false, false, 0},
    {kPlayX1, "Play (X1)", Forward, true, false, 1},
    {kRewX1, "REW X1", Reverse, true, false, -1},
    {kFfX1, "FF X1", Forward, true, false, 1},
    {kFrameForward, "", Forward, false, true, 1},
    {kFrameBack, "", Reverse, false, true, -1},
    {kRewX2, "REW X2", Reverse, true, false, -2},
    {kRewX4, "REW X4", Reverse, true, false, -4},
    {kRewX8, "REW X8", Reverse, true, false, -8},
    {kFfX2, "FF X2", Forward, true, false, 2},
    {kFfX4, "FF X4", Forward, true, false, 4},
    {kFfX8, "FF X8", Forward, true, false, 8},
    {kRewX16, "REW X16", Reverse, true, false, -16},
    {kFfX16, "FF X16", Forward, true, false, 16},
    {kPaused, "Paused", Still, false, true, 0},
    {kRewX32, "REW X32", Reverse, true, false, -32},
};

// Searches by code because the codes have gaps (6 and 7) and cannot index the rows. Null lets each
// caller choose its answer for an unknown code.
const StateRow *rowOf(int32_t code) {
  for (const StateRow &row : kStates) {
    if (row.code == code)
      return &row;
  }
  return nullptr;
}

// The speed ladders of the two winding buttons: each press moves one step up, the last step
// wraps to the first.
constexpr std::pair<int32_t, int32_t> kRewindSteps[] = {
    {kRewX1, kRewX2}, {kRewX2, kRewX4}, {kRewX4, kRewX8}, {kRewX8, kRewX16}};
constexpr std::pair<int32_t, int32_t> kFastForwardSteps[] = {
    {kFfX1, kFfX2}, {kFfX2, kFfX4}, {kFfX4, kFfX8}, {kFfX8, kFfX16}};

bool stillOrStepping(int32_t code) {
  return code == kStopped || code == kFrameForward || code == kFrameBack || code == kPaused;
}

} // namespace

bool isKnownCode(int32_t code) { return rowOf(code) != nullptr; }

TransportControls controlsFor(int32_t code) {
  const StateRow *row = rowOf(code);
  if (row == nullptr)
    return {};
  TransportControls c;
  if (!row->label.empty())
    c.label = row->label;
  c.rewindAndFastForward = row->rewindAndFastForward;
  c.frameSteps = row->frameSteps;
  return c;
}

ClockDirection clockDirection(int32_t code) {
  const StateRow *row = rowOf(code);
  return row == nullptr ? Still : row->direction;
}

int playRate(int32_t code) {
  const StateRow *row = rowOf(code);
  return row == nullptr ? 0 : row->rate;
}

// Tests only the two halted codes, so an unknown code counts as moving.
bool transportMoves(int32_t code) { return code != kStopped && code != kPaused; }

std::optional<int32_t> codeAfterPress(TransportButton button, int32_t from) {
  switch (button) {
  case TransportButton::Play:
    // Play doubles as pause: from FF X4 it gives Paused, and from Paused it gives Play (X1), not
    // the earlier speed.
    return stillOrStepping(from) ? kPlayX1 : kPaused;
  case TransportButton::Rewind:
    if (from == kStopped || from == kPaused)
      return std::nullopt;
    for (const auto &[at, next] : kRewindSteps) {
      if (at == from)
        return next;
    }
    // X16 starts no step in the ladder, so it wraps to X1 here. Normal play, a frame step and fast
    // forward at whatever speed land here too.
    return kRewX1;
  case TransportButton::FastForward:
    if (from == kStopped || from == kPaused)
      return std::nullopt;
    for (const auto &[at, next] : kFastForwardSteps) {
      if (at == from)
        return next;
    }
    return kFfX1;
  case TransportButton::FrameBack:
    // Steps start from a pause or follow another step; during play the press sends nothing.
    if (from == kFrameForward || from == kFrameBack || from == kPaused)
      return kFrameBack;
    return std::nullopt;
  case TransportButton::FrameForward:
    if (from == kFrameForward || from == kFrameBack || from == kPaused)
      return kFrameForward;
    return std::nullopt;
  }
  return std::nullopt;
}

uint8_t commandByte(int32_t code, int32_t current) {
  // Both codes must be normal play: resuming from Paused still sends 1.
  if (code == kPlayX1 && current == kPlayX1)
    return 0;
  return static_cast<uint8_t>(code);
}

std::optional<std::vector<TransportButton>> pressesToReach(int32_t target, int32_t from) {
  // Breadth-first over the three buttons that change speed; the states form a small graph.
  constexpr TransportButton kButtons[] = {TransportButton::Play, TransportButton::Rewind,
                                          TransportButton::FastForward};
  struct Visit {
    int32_t code;
    std::vector<TransportButton> presses;
  };
  // Indexed by state code; 32 places cover the highest one, 17. The loop drops next states outside
  // this range.
  std::array<bool, 32> seen{};
  std::deque<Visit> queue;
  queue.push_back({from, {}});
  if (from >= 0 && from < 32)
    seen[static_cast<size_t>(from)] = true;
  while (!queue.empty()) {
    Visit v = std::move(queue.front());
    queue.pop_front();
    // Visits leave the queue in order of press count, so the first match is a shortest path. From
    // Paused to FF X2 it is Play, FastForward, FastForward.
    if (v.code == target)
      return v.presses;
    for (TransportButton b : kButtons) {
      const std::optional<int32_t> next = codeAfterPress(b, v.code);
      if (!next || *next < 0 || *next >= 32 || seen[static_cast<size_t>(*next)])
        continue;
      // Marked when queued rather than when visited, so a state enters the queue once and the
      // search ends even though the ladders loop.
      seen[static_cast<size_t>(*next)] = true;
      Visit w{*next, v.presses};
      w.presses.push_back(b);
      queue.push_back(std::move(w));
    }
  }
  return std::nullopt;
}

} // namespace dvr::transport
