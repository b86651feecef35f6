#pragma once

#include <cstdint>
#include <string>

namespace dvr::test {

// An interleaved item as a recorder sends it: "$", the channel byte, a 16-bit big-endian length.
inline std::string interleaved(uint8_t channel, const std::string &payload) {
  std::string s = "$";
  s += static_cast<char>(channel);
  s += static_cast<char>(payload.size() >> 8);
  s += static_cast<char>(payload.size() & 0xFF);
  return s + payload;
}

} // namespace dvr::test
