/*
 * Holds the window's layout and a queue of requests behind one mutex, m_lock. Each method that
 * adds a request appends it under the lock, releases the lock and then notifies m_changed;
 * takeWork() sleeps on that condition and empties the queue in one go. The kMaxPending limit
 * applies to PTZ presses and layout changes, not to the two requests that report PLAY answers.
 */
#include "protocol/window_requests.h"

#include <algorithm>

namespace dvr {

ChannelsOnScreen ChannelsOnScreen::firstChannels(int n) {
  ChannelsOnScreen c;
  for (int ch = 0; ch < n && ch < 16; ++ch) {
    c.channel[static_cast<size_t>(c.count++)] = static_cast<uint8_t>(ch);
  }
  return c;
}

ChannelsOnScreen ChannelsOnScreen::of(const std::vector<int> &channels) {
  ChannelsOnScreen c;
  for (int ch : channels) {
    // Dropping repeats keeps count at 16 or less and so the write inside the array: {3, 3, 20, 1}
    // gives 3, 1 with a count of 2.
    if (ch >= 0 && ch < 16 && !c.contains(ch)) {
      c.channel[static_cast<size_t>(c.count++)] = static_cast<uint8_t>(ch);
    }
  }
  return c;
}

bool ChannelsOnScreen::contains(int ch) const {
  for (int i = 0; i < count; ++i) {
    if (channel[static_cast<size_t>(i)] == ch) {
      return true;
    }
  }
  return false;
}

bool WindowRequests::pushPtz(const Ptz &ptz) {
  {
    std::lock_guard guard(m_lock);
    if (m_pending.size() >= kMaxPending) {
      return false;
    }
    m_pending.push_back({Request::Kind::Ptz, ptz, {}});
  }
  m_changed.notify_all();
  return true;
}

void WindowRequests::setLayout(const ChannelsOnScreen &channels) {
  {
    std::lock_guard guard(m_lock);
    // Set before the room check, so layout() returns the newest layout whatever the queue holds.
    m_layout = channels;
    // Waiting layout changes are removed only when the queue is full; below that they stay and are
    // taken out in order.
    if (m_pending.size() >= kMaxPending) {
      std::erase_if(m_pending, [](const Request &r) { return r.kind == Request::Kind::Layout; });
    }
    if (m_pending.size() < kMaxPending) {
      m_pending.push_back({Request::Kind::Layout, {}, channels});
    }
  }
  m_changed.notify_all();
}

void WindowRequests::allChannelsPlaying() {
  {
    std::lock_guard guard(m_lock);
    // Never refused: without it the channels of the layout would stay dark. One waiting is
    // enough, however often a recorder completes the logins again.
    const bool waiting = std::any_of(m_pending.begin(), m_pending.end(), [](const Request &r) {
      return r.kind == Request::Kind::AllChannelsPlaying;
    });
    if (!waiting) {
      m_pending.push_back({Request::Kind::AllChannelsPlaying, {}, {}});
    }
  }
  m_changed.notify_all();
}

void WindowRequests::channelReady(int ch) {
  {
    std::lock_guard guard(m_lock);
    // Never refused, as above; at most one per channel and session.
    m_pending.push_back({Request::Kind::ChannelReady, {ch, 0, 0}, {}});
  }
  m_changed.notify_all();
}

ChannelsOnScreen WindowRequests::layout() const {
  std::lock_guard guard(m_lock);
  return m_layout;
}

void WindowRequests::clearPending() {
  std::lock_guard guard(m_lock);
  m_pending.clear();
}

bool WindowRequests::takeWork(std::chrono::milliseconds timeout, std::vector<Request> &out) {
  out.clear();
  std::unique_lock guard(m_lock);
  // The predicate is tested before sleeping and after each wake, so a request queued earlier
  // returns at once and a spurious wake does not.
  if (!m_changed.wait_for(guard, timeout, [&] { return !m_pending.empty(); })) {
    return false;
  }
  out.assign(m_pending.begin(), m_pending.end());
  m_pending.clear();
  return true;
}

} // namespace dvr
