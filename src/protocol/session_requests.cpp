/*
 * Requests from any thread meet here in one queue under one lock. A push appends and then signals
 * the condition variable that takeWork sleeps on; takeWork empties the whole queue into the
 * caller's vector, so the lock is free again before the requests are carried out. The newest
 * layout is kept beside the queue and survives both takeWork and clearPending.
 */
#include "protocol/session_requests.h"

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
    // Dropping repeats also bounds the array: only 16 distinct values pass, so count stays within
    // it. {3, 20, 3, 1} gives channels 3, 1 and count 2.
    if (ch >= 0 && ch < 16 && !c.contains(ch)) {
      c.channel[static_cast<size_t>(c.count++)] = static_cast<uint8_t>(ch);
    }
  }
  return c;
}

bool ChannelsOnScreen::contains(int ch) const {
  // Entries from count on are zero and must not be read, or channel 0 would seem to be shown.
  for (int i = 0; i < count; ++i) {
    if (channel[static_cast<size_t>(i)] == ch) {
      return true;
    }
  }
  return false;
}

void fillSearchTransferRecords(const SearchTransferRequest &request, bool newForm,
                               tSEARCH_PARAM &oldForm, tSEARCH_PARAM2 &newFormRecord) {
  // Only the chosen form's record is written. A pause here clears the channel mask but still
  // carries the time, while the older form zeroes the time instead.
  if (newForm) {
    newFormRecord.begin_time = request.time;
    newFormRecord.end_time = 0;
    newFormRecord.cmd = request.cmd;
    newFormRecord.is_seek = 0;
    newFormRecord.is_iframe_only = 0;
    newFormRecord.channel_mask = request.pause ? 0 : static_cast<int32_t>(request.channelMask);
    return;
  }
  oldForm = tSEARCH_PARAM{};
  oldForm.begin_time = request.pause ? 0 : request.time;
  oldForm.cmd = request.cmd;
}

bool SessionRequests::push(const SessionRequest &request) {
  {
    std::lock_guard guard(m_lock);
    if (std::holds_alternative<AllChannelsPlayingNote>(request)) {
      // Never refused: without it the channels of the layout would stay dark. One waiting is
      // enough.
      const bool waiting = std::any_of(m_pending.begin(), m_pending.end(), [](const auto &r) {
        return std::holds_alternative<AllChannelsPlayingNote>(r);
      });
      if (!waiting)
        m_pending.push_back(request);
    } else if (std::holds_alternative<ChannelReadyNote>(request)) {
      m_pending.push_back(request); // never refused; at most one per channel and session
    } else if (std::holds_alternative<LayoutRequest>(request)) {
      m_layout = std::get<LayoutRequest>(request).channels;
      if (m_pending.size() >= kMaxPending) {
        // With 60 presses and 4 layout changes waiting, the 4 go and the new one becomes the 61st
        // entry. Below the limit older layout changes stay and are carried out in turn.
        std::erase_if(m_pending,
                      [](const auto &r) { return std::holds_alternative<LayoutRequest>(r); });
      }
      if (m_pending.size() < kMaxPending)
        m_pending.push_back(request);
    } else {
      if (m_pending.size() >= kMaxPending)
        return false;
      m_pending.push_back(request);
    }
  }
  m_changed.notify_all();
  return true;
}

void SessionRequests::setLayout(const ChannelsOnScreen &channels, LayoutSwitch how) {
  push(LayoutRequest{channels, how});
}

ChannelsOnScreen SessionRequests::layout() const {
  std::lock_guard guard(m_lock);
  return m_layout;
}

void SessionRequests::clearPending() {
  std::lock_guard guard(m_lock);
  m_pending.clear();
}

bool SessionRequests::takeWork(std::chrono::milliseconds timeout,
                               std::vector<SessionRequest> &out) {
  out.clear();
  std::unique_lock guard(m_lock);
  // The condition is tested before sleeping, so requests queued earlier are returned at once and a
  // spurious wake-up does not end the wait.
  if (!m_changed.wait_for(guard, timeout, [&] { return !m_pending.empty(); })) {
    return false;
  }
  out.assign(m_pending.begin(), m_pending.end());
  m_pending.clear();
  return true;
}

} // namespace dvr
