#pragma once

// What a window or a kind of session asks of the recorder while the session runs: PTZ presses,
// the channels a layout shows, the playback transport's commands and the calendar's queries. They
// are values; the caller only queues them and returns at once. The session's connection thread,
// which otherwise only waits while the session is connected, takes them out in order and turns
// each into bytes with the command-body builders. So a recorder that stops reading (each send may
// wait up to 3 s) never freezes the window, and a request never carries another caller's values.

#include "protocol/command_bodies.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <variant>
#include <vector>

namespace dvr {

// The channels a live layout shows, in the order its live transfer names them (first tile
// first; groups past channel 15 wrap to channel 0).
struct ChannelsOnScreen {
  std::array<uint8_t, 16> channel{};
  int count = 0;

  // Channels 0 to n - 1, the set-up of a live window (and of every tool without one).
  static ChannelsOnScreen firstChannels(int n);
  // From channel numbers in order; numbers outside 0..15 and repeats are left out.
  static ChannelsOnScreen of(const std::vector<int> &channels);
  bool contains(int ch) const;
  bool operator==(const ChannelsOnScreen &) const = default;
};

// A PTZ command to a channel (its low bytes go on the wire).
struct PtzRequest {
  int channel = 0;
  int cmd = 0;
  int preset = 0;
};
// How a layout change reaches the recorder.
enum class LayoutSwitch {
  AllOffFirst, // video off for every channel past its handshake, then on for the ones shown
  OnlyChanges, // off for the channels no longer shown, on for the new ones; the rest untouched
};
// A layout change: the channels shown, and how to switch to them.
struct LayoutRequest {
  ChannelsOnScreen channels;
  LayoutSwitch how = LayoutSwitch::AllOffFirst;
};
// A playback transport command on channel 0: the state's code (for the log), the command byte,
// the begin time (Unix seconds, 0 = none), the channels to play (the recorder's newer command
// form) and whether it pauses (a pause carries neither channels nor a begin time in the older
// form).
struct SearchTransferRequest {
  int32_t code = 0;
  uint8_t cmd = 0;
  int32_t time = 0;
  uint32_t channelMask = 0;
  bool pause = false;
};

// Channel 0's records for the command, in the newer form (recorders above protocol version 7) or
// the older one (all zero apart from its begin time and command byte).
void fillSearchTransferRecords(const SearchTransferRequest &request, bool newForm,
                               tSEARCH_PARAM &oldForm, tSEARCH_PARAM2 &newFormRecord);
// The recorded days of the month that starts at `month` (00:00:00 UTC of its first day).
struct RecordedDaysRequest {
  int32_t month = 0;
};
// An alarm output of the recorder switched on or off (sent on channel 0; the record names the
// channel, 0-based).
struct AlarmOutRequest {
  int channel = 0;
  bool on = false;
};
// A channel's sound switched on or off (sent on the channel's own connection: the recorder's
// command names no channel).
struct AudioTransferRequest {
  int channel = 0;
  bool on = false;
};
// Every channel has answered PLAY: video on for the window's layout (live).
struct AllChannelsPlayingNote {};
// A channel's PLAY was answered (after the others', it may be).
struct ChannelReadyNote {
  int channel = 0;
};

using SessionRequest =
    std::variant<PtzRequest, LayoutRequest, SearchTransferRequest, RecordedDaysRequest,
                 AlarmOutRequest, AudioTransferRequest, AllChannelsPlayingNote, ChannelReadyNote>;

class SessionRequests {
public:
  // Requests waiting beyond this are not kept: a recorder that takes none would otherwise
  // collect every press of the session. A PTZ press, a transport command or a query is then
  // refused; a layout change replaces the layout changes still waiting (the newest is what must
  // stream); the session's own notes are never refused.
  static constexpr size_t kMaxPending = 64;

  // Any thread. False when refused because too many requests wait.
  bool push(const SessionRequest &request);
  // The window's new layout, remembered and queued.
  void setLayout(const ChannelsOnScreen &channels, LayoutSwitch how = LayoutSwitch::AllOffFirst);

  // The window's layout (the newest one set).
  ChannelsOnScreen layout() const;
  // Session start: nothing waits (the layout itself is kept: it is the window's).
  void clearPending();
  // Connection thread: waits up to `timeout` for requests and takes all of them, oldest first.
  // False when none came.
  bool takeWork(std::chrono::milliseconds timeout, std::vector<SessionRequest> &out);

private:
  mutable std::mutex m_lock; // guards everything below
  std::condition_variable m_changed;
  std::deque<SessionRequest> m_pending;
  ChannelsOnScreen m_layout = ChannelsOnScreen::firstChannels(16);
};

} // namespace dvr
