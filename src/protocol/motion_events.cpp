/*
 * Turns successive motion masks into start and end rows that readers can copy, poll for or wait
 * on. applyMask compares each mask with the last one under the lock, puts the new rows at the
 * front and then publishes the highest sequence, which is what polling and waiting readers watch.
 * The copying readers take the same lock, so they see a report's rows together or not at all.
 */
#include "protocol/motion_events.h"

#include "protocol/dvr_log.h"

#include <algorithm>

namespace dvr {

const char *motionChangeName(MotionChange change) {
  return change == MotionChange::Start ? "motion-start" : "motion-end";
}

void MotionEvents::reset() {
  std::lock_guard guard(m_lock);
  m_rows.clear();
  m_lastMask = 0;
  m_warnedBits = false;
  m_active.store(0, std::memory_order_relaxed);
}

int MotionEvents::applyMask(uint16_t mask, int channelCount, int64_t timeMs) {
  const int channels = std::clamp(channelCount, 0, 16);
  // Four channels give (1 << 4) - 1 = 0x000F, so a report of 0x0013 counts as 0x0003 and its bit
  // 0x0010 is ignored.
  const auto ours = static_cast<uint16_t>(channels >= 16 ? 0xFFFFu : (1u << channels) - 1u);
  int added = 0;
  {
    std::lock_guard guard(m_lock);
    if ((mask & ~ours) != 0 && !m_warnedBits) {
      // Some recorders set bits of inputs they do not stream; there is no tile to mark for them.
      m_warnedBits = true;
      dvr_log("motion bits 0x%04x name channels the recorder does not have (%d); ignored",
              static_cast<unsigned>(mask & ~ours), channels);
    }
    const auto now = static_cast<uint16_t>(mask & ours);
    // The XOR keeps the bits that differ: going from 0x0003 to 0x0006 gives 0x0005, an end for
    // channel 0 and a start for channel 2.
    const auto changed = static_cast<uint16_t>(now ^ m_lastMask);
    uint64_t sequence = m_lastSequence.load(std::memory_order_relaxed);
    for (int ch = 0; ch < channels; ++ch) {
      if (((changed >> ch) & 1u) == 0)
        continue;
      const MotionChange change = ((now >> ch) & 1u) ? MotionChange::Start : MotionChange::End;
      m_rows.push_front(MotionEvent{++sequence, timeMs, ch, change});
      if (m_rows.size() > kMaxRows)
        m_rows.pop_back();
      ++added;
    }
    m_lastMask = now;
    m_active.store(now, std::memory_order_relaxed);
    // Stored before the lock is released: a waiter tests the sequence under that lock, so it
    // cannot miss the change and then sleep through the notify.
    m_lastSequence.store(sequence, std::memory_order_release);
  }
  if (added > 0)
    m_added.notify_all();
  return added;
}

std::vector<MotionEvent> MotionEvents::newest(size_t max) const {
  std::lock_guard guard(m_lock);
  const size_t n = std::min(max, m_rows.size());
  return {m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<MotionEvent> MotionEvents::rowsAfter(uint64_t sequence) const {
  std::lock_guard guard(m_lock);
  std::vector<MotionEvent> out;
  for (const MotionEvent &row : m_rows) {
    if (row.sequence <= sequence)
      break; // newest first: everything behind it is older still
    out.push_back(row);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

size_t MotionEvents::size() const {
  std::lock_guard guard(m_lock);
  return m_rows.size();
}

bool MotionEvents::waitForRowsAfter(uint64_t sequence, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_lock);
  return m_added.wait_for(lock, timeout, [&] { return lastSequence() > sequence; });
}

} // namespace dvr
