#pragma once

// The replies of one kind of command, counted with the last one's result, so that a caller that
// queued the command can wait for the reply that answers it. Replies are matched to requests by
// order alone, so a caller notes the count before it queues and waits for the count to pass it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace dvr {

class ReplyTally {
public:
  // The receive thread: a reply came with this result byte (negative: refused).
  void note(int result);
  // Replies counted so far (over the object's life).
  uint64_t count() const;
  // Waits up to `timeout` for a reply after the first `count`; the newest one's result, or
  // nullopt when none came.
  std::optional<int> waitAfter(uint64_t count, std::chrono::milliseconds timeout) const;

private:
  mutable std::mutex m_lock; // guards m_count and m_result
  mutable std::condition_variable m_noted;
  uint64_t m_count = 0;
  int m_result = 0;
};

} // namespace dvr
