/*
 * Keeps the last status, label and day mask it was given under one mutex, so that one thread can
 * report them while another reads or waits; the tile table is read outside that lock.
 */
#include "cli/headless_playback_view.h"

namespace dvr::cli {

void HeadlessPlaybackView::setStatusText(const std::string &text) {
  std::lock_guard guard(m_lock);
  m_status = text;
}

TileSink *HeadlessPlaybackView::getView(int channel) {
  return channel >= 0 && channel < 16 ? m_tiles[static_cast<size_t>(channel)] : nullptr;
}

void HeadlessPlaybackView::setSpeedLabel(const std::string &label) {
  std::lock_guard guard(m_lock);
  m_label = label;
}

void HeadlessPlaybackView::onLogDate(int32_t dayMask) {
  {
    std::lock_guard guard(m_lock);
    m_dayMask = dayMask;
  }
  // Notified after the lock is released, so that a woken waiter need not block on it.
  m_dayMaskArrived.notify_all();
}

std::string HeadlessPlaybackView::lastStatus() const {
  std::lock_guard guard(m_lock);
  return m_status;
}

std::string HeadlessPlaybackView::speedLabel() const {
  std::lock_guard guard(m_lock);
  return m_label;
}

std::optional<int32_t> HeadlessPlaybackView::waitForDayMask(std::chrono::milliseconds timeout) {
  std::unique_lock guard(m_lock);
  // The predicate accepts a mask that came before the wait and ignores spurious wakeups; after a
  // timeout the result is empty.
  m_dayMaskArrived.wait_for(guard, timeout, [&] { return m_dayMask.has_value(); });
  return m_dayMask;
}

void HeadlessPlaybackView::forgetDayMask() {
  std::lock_guard guard(m_lock);
  m_dayMask.reset();
}

} // namespace dvr::cli
