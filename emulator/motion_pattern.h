#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Motion on a schedule (--motion CH:ON_S:OFF_S): channel CH's bit of the event report's motion
// mask is set for ON_S seconds, then clear for OFF_S seconds, over and over, counted from the
// client's login on channel 0.
namespace emu {

struct MotionPattern {
  int channel = 1;       // 1-based, as the tiles are labelled; bit channel - 1 of the mask
  double onSeconds = 1;  // > 0
  double offSeconds = 1; // >= 0; 0 keeps the bit set
};

// "3:2:1.5" -> channel 3, 2 s on, 1.5 s off. False with a reason on anything else.
bool parseMotionPattern(const std::string &text, MotionPattern &out, std::string &error);

// The motion mask `seconds` after the login.
uint16_t motionMaskAt(const std::vector<MotionPattern> &patterns, double seconds);

} // namespace emu
