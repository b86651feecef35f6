/*
 * Counts replies under a mutex and wakes waiters, which compare the count with the one they took
 * earlier.
 */
#include "protocol/reply_tally.h"

namespace dvr {

void ReplyTally::note(int result) {
  {
    std::lock_guard guard(m_lock);
    ++m_count;
    m_result = result;
  }
  m_noted.notify_all();
}

uint64_t ReplyTally::count() const {
  std::lock_guard guard(m_lock);
  return m_count;
}

std::optional<int> ReplyTally::waitAfter(uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_lock);
  // The predicate is tested before sleeping, so a reply noted before this call still counts.
  if (!m_noted.wait_for(lock, timeout, [&] { return m_count > count; }))
    return std::nullopt;
  return m_result;
}

} // namespace dvr
