/*
 * Turns a recorder's Unix seconds into display text and a field's text into an int; neither
 * function reports an error, they fall back to empty text, 0 or the nearest int limit.
 */
#include "live/recorder_clock.h"

#include <cctype>
#include <climits>
#include <ctime>

namespace dvr {

std::string formatRecorderClock(int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // Fails when the year does not fit in the tm; the caller then gets an empty text.
  if (gmtime_r(&t, &tm) == nullptr)
    return {};
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(text, n);
}

int leadingInteger(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) {
      value = INT_MAX + 1LL; // stays above the clamp however many digits follow
    }
  }
  // "-99999999999" was held at 2147483648 above, so negating it gives exactly INT_MIN.
  if (negative)
    value = -value;
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

} // namespace dvr
