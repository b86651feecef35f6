#pragma once

// What a window asks of its session while it runs: PTZ presses and the channels its layout shows.
// The UI thread only queues them and returns at once; the session's connection thread, which
// otherwise only waits while the session is connected, takes them out and sends them. So a
// recorder that stops reading (each send may wait up to 3 s) never freezes the window.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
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

class WindowRequests {
public:
  struct Ptz {
    int channel = 0;
    int cmd = 0;
    int preset = 0;
  };
  // One thing for the connection thread to send, in the order the window asked.
  struct Request {
    enum class Kind {
      Ptz,                // a PTZ command
      Layout,             // a layout change: video off for every channel, then on for `layout`'s
      AllChannelsPlaying, // every channel answered PLAY: video on for the window's layout
      ChannelReady        // `ptz.channel`'s PLAY was answered (after the others', it may be)
    } kind = Kind::Ptz;
    Ptz ptz;
    ChannelsOnScreen layout;
  };

  // Requests waiting beyond this are not kept: a recorder that takes none would otherwise
  // collect every press of the session. A PTZ press is then refused; a layout change replaces
  // the layout changes still waiting (the newest is what must stream).
  static constexpr size_t kMaxPending = 64;

  // UI thread. False when the press was refused because too many requests wait.
  bool pushPtz(const Ptz &ptz);
  // UI thread: the window's new layout.
  void setLayout(const ChannelsOnScreen &channels);
  // Receive thread: every channel has answered PLAY.
  void allChannelsPlaying();
  // Connection or receive thread: the channel's PLAY has been answered.
  void channelReady(int ch);

  // The window's layout (the newest one set).
  ChannelsOnScreen layout() const;
  // Session start: nothing waits (the layout itself is kept: it is the window's).
  void clearPending();
  // Connection thread: waits up to `timeout` for requests and takes all of them, oldest first.
  // False when none came.
  bool takeWork(std::chrono::milliseconds timeout, std::vector<Request> &out);

private:
  void push(Request request); // with m_lock held

  mutable std::mutex m_lock; // guards everything below
  std::condition_variable m_changed;
  std::deque<Request> m_pending;
  ChannelsOnScreen m_layout = ChannelsOnScreen::firstChannels(16);
};

} // namespace dvr
