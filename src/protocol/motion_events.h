#pragma once

// Motion starts and ends per channel, read off the recorder's event reports. Every report carries
// the motion mask of the whole recorder (bit i for channel i), so the rows come from comparing
// each report's mask with the one before it, whichever connection brought it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace dvr {

enum class MotionChange : uint8_t { Start, End };

// "motion-start" or "motion-end", as dvr-cli prints them.
const char *motionChangeName(MotionChange change);

struct MotionEvent {
  uint64_t sequence = 0; // counts up from 1 over the object's life, never reused
  int64_t timeMs = 0;    // Unix milliseconds on the recorder's clock, read as UTC
  int channel = 0;       // 0-based
  MotionChange change = MotionChange::Start;

  bool operator==(const MotionEvent &) const = default;
};

// The motion rows of one session, newest first and at most kMaxRows (the oldest go). The receive
// thread adds rows; windows and commands read them from any thread, either by polling
// lastSequence() or by waiting in waitForRowsAfter().
class MotionEvents {
public:
  static constexpr size_t kMaxRows = 10000;

  // A new session: no rows and no motion. The sequence goes on counting, so that a reader that
  // remembers where it stopped never takes a new session's rows for ones it has seen.
  void reset();

  // A report's mask at `timeMs`: a start for each bit that went from 0 to 1, an end for each that
  // went from 1 to 0, in channel order. Bits of channels past `channelCount` are ignored (logged
  // once a session). Returns the number of rows added.
  int applyMask(uint16_t mask, int channelCount, int64_t timeMs);

  // The sequence of the newest row, 0 before the first. Polling it is cheap.
  uint64_t lastSequence() const { return m_lastSequence.load(std::memory_order_acquire); }
  // The channels in motion by the session's last report (only the recorder's channels; it stays
  // as it was after the session ends, until the next one starts).
  uint16_t activeMask() const { return m_active.load(std::memory_order_relaxed); }
  bool inMotion(int channel) const {
    return channel >= 0 && channel < 16 && ((activeMask() >> channel) & 1u) != 0;
  }

  // Up to `max` rows, newest first.
  std::vector<MotionEvent> newest(size_t max = kMaxRows) const;
  // The rows kept whose sequence is above `sequence`, in the order they happened.
  std::vector<MotionEvent> rowsAfter(uint64_t sequence) const;
  size_t size() const;
  // Waits up to `timeout` for a row after `sequence`; true when there is one.
  bool waitForRowsAfter(uint64_t sequence, std::chrono::milliseconds timeout) const;

private:
  mutable std::mutex m_lock; // guards m_rows, m_lastMask and m_warnedBits
  mutable std::condition_variable m_added;
  std::deque<MotionEvent> m_rows; // newest at the front
  uint16_t m_lastMask = 0;        // the recorder's channels' bits of the last report
  bool m_warnedBits = false;      // the ignored bits have been logged this session
  std::atomic<uint64_t> m_lastSequence{0};
  std::atomic<uint16_t> m_active{0};
};

} // namespace dvr
