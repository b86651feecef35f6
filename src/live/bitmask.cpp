/*
 * Sets and tests single bits of a 32-bit mask, turning away bit numbers outside 0 to 31 before any
 * shift.
 */
#include "live/bitmask.h"

namespace dvr {

void Bitmask::setBit(bool value, int bit) {
  if (!inRange(bit))
    return;
  const uint32_t one = 1u << bit;
  m_mask = value ? (m_mask | one) : (m_mask & ~one);
}

bool Bitmask::getBit(int bit) const { return inRange(bit) && (m_mask >> bit & 1u) != 0; }

// Without the range check, a bit outside would match false.
bool Bitmask::isMatch(bool value, int bit) const { return inRange(bit) && getBit(bit) == value; }

bool Bitmask::isAllMatch(bool value, int from, int to) const {
  if (!inRange(from) || !inRange(to))
    return false;
  for (int bit = from; bit < to; ++bit) {
    if (getBit(bit) != value)
      return false;
  }
  return true;
}

} // namespace dvr
