/*
 * Passes pictures between two threads by swapping indices under a lock, without copying pixels; a
 * later publish or clear replaces an event not yet taken.
 */
#include "media/picture_exchange.h"

#include <utility>

namespace dvr {

void PictureExchange::publish() {
  std::lock_guard guard(m_lock);
  std::swap(m_back, m_middle);
  m_pending = Taken::Picture;
}

void PictureExchange::clear() {
  std::lock_guard guard(m_lock);
  m_pending = Taken::Cleared;
}

PictureExchange::Taken PictureExchange::take() {
  std::lock_guard guard(m_lock);
  const Taken taken = m_pending;
  if (taken == Taken::Picture) {
    std::swap(m_front, m_middle);
  } else if (taken == Taken::Cleared) {
    // Emptied here and not in clear(), because the front picture belongs to the render thread.
    m_pictures[m_front].width = 0;
    m_pictures[m_front].height = 0;
  }
  m_pending = Taken::Nothing;
  return taken;
}

void PictureExchange::reset() {
  std::lock_guard guard(m_lock);
  for (RgbPicture &p : m_pictures) {
    p.width = 0;
    p.height = 0;
  }
  m_pending = Taken::Nothing;
}

} // namespace dvr
