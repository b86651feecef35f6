/*
 * Turns command-line text into calendar fields in two passes: first the fixed positions of digits
 * and separators, then the range of each field. The first check that fails writes its reason into
 * `why` and ends the parse with an empty result, so later checks can rely on the earlier ones. On
 * success `why` is left alone.
 */
#include "cli/utc_moment.h"

#include "calendar/utc_dates.h"

#include <array>
#include <tuple>

namespace dvr::cli {
namespace {

// Reads `count` digits at `at`; false if any is not a digit.
bool digits(const std::string &text, size_t at, size_t count, int &out) {
  // There is no bounds check here, so callers must compare the text's size first. "2024" builds up
  // as 2, 20, 202, 2024; on failure `out` keeps the digits read so far.
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

const char *monthName(int month) {
  static constexpr std::array<const char *, 12> kNames = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  // Requires a month from 1 to 12; 0 would wrap to a huge index.
  return kNames[static_cast<size_t>(month - 1)];
}

std::optional<std::string> outOfRange(const char *name, int value, int low, int high) {
  if (value >= low && value <= high)
    return std::nullopt;
  return std::string(name) + " " + std::to_string(value) + " is not " + std::to_string(low) +
         " to " + std::to_string(high);
}

} // namespace

int64_t UtcMoment::dayStart() const {
  // 1970-01-02 is day 1, so it starts at 86400.
  return calendar::daysFromCivil(year, month, day) * calendar::kSecondsPerDay;
}

std::optional<UtcMoment> parseUtcMoment(const std::string &text, std::string &why) {
  UtcMoment m;
  // The size is tested first because && stops at the first false, so a shorter text is not indexed
  // at all.
  const bool form = text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
                    text[13] == ':' && text[16] == ':' && digits(text, 0, 4, m.year) &&
                    digits(text, 5, 2, m.month) && digits(text, 8, 2, m.day) &&
                    digits(text, 11, 2, m.hour) && digits(text, 14, 2, m.minute) &&
                    digits(text, 17, 2, m.second);
  if (!form) {
    why = "not of the form \"YYYY-MM-DD HH:MM:SS\" (UTC)";
    return std::nullopt;
  }
  if (auto bad = outOfRange("month", m.month, 1, 12)) {
    why = *bad;
    return std::nullopt;
  }
  // The month must have passed its check by now, since monthName indexes with it. For 2023-02-29
  // `days` is 28, so day 29 is refused.
  const int days = calendar::getDayCountOfMonth(m.year, m.month);
  if (m.day < 1 || m.day > days) {
    why = "day " + std::to_string(m.day) + " is not in " + monthName(m.month) + " " +
          std::to_string(m.year) + " (1 to " + std::to_string(days) + ")";
    return std::nullopt;
  }
  for (const auto &[name, value, high] :
       {std::tuple{"hour", m.hour, 23}, std::tuple{"minute", m.minute, 59},
        std::tuple{"second", m.second, 59}}) {
    if (auto bad = outOfRange(name, value, 0, high)) {
      why = *bad;
      return std::nullopt;
    }
  }
  return m;
}

std::optional<YearMonthText> parseYearMonth(const std::string &text, std::string &why) {
  YearMonthText ym;
  if (text.size() != 7 || text[4] != '-' || !digits(text, 0, 4, ym.year) ||
      !digits(text, 5, 2, ym.month)) {
    why = "not of the form YYYY-MM";
    return std::nullopt;
  }
  if (auto bad = outOfRange("month", ym.month, 1, 12)) {
    why = *bad;
    return std::nullopt;
  }
  return ym;
}

} // namespace dvr::cli
