/*
 * Times each picture against the one before it and updates the counts under one lock; figures()
 * returns a copy, so a reader does not see half an update.
 */
#include "cli/cell_meter.h"

#include <algorithm>

namespace dvr::cli {

void CellMeter::setImage(const QImage &) {
  // Read before locking, so that waiting for the lock does not count as part of the gap.
  const auto now = Clock::now();
  std::lock_guard guard(m_lock);
  if (m_last) {
    m_figures.longestGap = std::max(
        m_figures.longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_last));
  }
  m_last = now;
  ++m_figures.pictures;
  if (m_marked)
    ++m_figures.picturesAfterMark;
}

void CellMeter::markReconnected() {
  std::lock_guard guard(m_lock);
  m_marked = true;
}

CellFigures CellMeter::figures() const {
  std::lock_guard guard(m_lock);
  return m_figures;
}

} // namespace dvr::cli
