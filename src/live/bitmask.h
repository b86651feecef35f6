#pragma once

#include <cstdint>

namespace dvr {

// A 32-bit mask of items 0 to 31 (bit 0 least significant): the channels on screen, the recorded
// days of a month. Bit numbers outside 0..31 are ignored or read as false, never shifted in.
class Bitmask {
public:
  static constexpr int _MAX_BIT_RANGE = 32;
  static constexpr int _LSB = 0;
  static constexpr int _MSB = 31;

  void setBit(bool value, int bit);
  bool getBit(int bit) const;
  // Whether the bit equals `value`; false for a bit number outside 0..31.
  bool isMatch(bool value, int bit) const;
  // Whether every bit from `from` up to but not including `to` equals `value`; false when either
  // end lies outside 0..31, true for an empty range (from >= to).
  bool isAllMatch(bool value, int from, int to) const;

  uint32_t mask() const { return m_mask; }
  void setMask(uint32_t mask) { m_mask = mask; }

private:
  static bool inRange(int bit) { return bit >= _LSB && bit <= _MSB; }
  uint32_t m_mask = 0;
};

} // namespace dvr
