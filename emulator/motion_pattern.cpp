/*
 * Turns CH:ON_S:OFF_S texts into checked motion schedules, and a list of schedules plus an elapsed
 * time into a 16-bit channel mask. The mask step relies on the parser's ranges: channels 1 to 16
 * keep the shift inside the mask, and an on time above 0 keeps the period from being zero.
 */
#include "motion_pattern.h"

#include <cmath>
#include <cstdlib>

namespace emu {

namespace {
bool number(const std::string &s, double &out) {
  if (s.empty()) {
    return false;
  }
  char *end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // The whole text must be a finite number, so "2s", "nan" and "inf" are refused.
  return *end == '\0' && std::isfinite(out);
}
} // namespace

bool parseMotionPattern(const std::string &text, MotionPattern &out, std::string &error) {
  const size_t a = text.find(':');
  const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  double ch = 0;
  // A third colon lands in the last field and fails there. On failure the seconds in out may
  // already have been overwritten.
  if (b == std::string::npos || !number(text.substr(0, a), ch) ||
      !number(text.substr(a + 1, b - a - 1), out.onSeconds) ||
      !number(text.substr(b + 1), out.offSeconds)) {
    error = "--motion \"" + text + "\" is not CH:ON_S:OFF_S";
    return false;
  }
  if (ch != std::floor(ch) || ch < 1 || ch > 16) {
    error = "--motion \"" + text + "\": the channel is 1 to 16, as labelled";
    return false;
  }
  if (!(out.onSeconds > 0 && out.onSeconds <= 86400) ||
      !(out.offSeconds >= 0 && out.offSeconds <= 86400)) {
    error = "--motion \"" + text + "\": ON_S must be above 0 and OFF_S at least 0 (seconds)";
    return false;
  }
  out.channel = static_cast<int>(ch);
  return true;
}

uint16_t motionMaskAt(const std::vector<MotionPattern> &patterns, double seconds) {
  uint16_t mask = 0;
  for (const MotionPattern &p : patterns) {
    const double period = p.onSeconds + p.offSeconds;
    // With 2 s on and 1.5 s off the period is 3.5 s: at 4 s the remainder is 0.5, so the bit is
    // set, and at 6 s it is 2.5, so it is clear. Channel 3 gives the mask 0x0004.
    if (seconds >= 0 && std::fmod(seconds, period) < p.onSeconds) {
      mask = static_cast<uint16_t>(mask | (1u << (p.channel - 1)));
    }
  }
  return mask;
}

} // namespace emu
