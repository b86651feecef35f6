/*
 * Passes a session's replies to a waiting command thread: onLogDate stores the mask under the lock
 * and wakes waitForDayMask, which leaves it stored until forgetDayMask clears it, so a caller
 * clears before each new request.
 */
#include "cli/headless_view.h"

namespace dvr::cli {

TileSink *HeadlessView::getView(int channel) {
  // A channel outside 0 to 15 has no tile.
  return channel >= 0 && channel < 16 ? m_tiles[static_cast<size_t>(channel)] : nullptr;
}

void HeadlessView::setSpeedLabel(const std::string &label) {
  std::lock_guard guard(m_lock);
  m_label = label;
}

void HeadlessView::onLogDate(int32_t dayMask) {
  {
    std::lock_guard guard(m_lock);
    m_dayMask = dayMask;
  }
  m_dayMaskArrived.notify_all();
}

std::string HeadlessView::speedLabel() const {
  std::lock_guard guard(m_lock);
  return m_label;
}

std::optional<int32_t> HeadlessView::waitForDayMask(std::chrono::milliseconds timeout) {
  std::unique_lock guard(m_lock);
  m_dayMaskArrived.wait_for(guard, timeout, [&] { return m_dayMask.has_value(); });
  return m_dayMask;
}

void HeadlessView::forgetDayMask() {
  std::lock_guard guard(m_lock);
  m_dayMask.reset();
}

} // namespace dvr::cli
