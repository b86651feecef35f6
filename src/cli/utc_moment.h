#pragma once

// The moments and months typed on dvr-cli's command line, read strictly: every field is checked
// on its own, so that "25:61:99" is refused rather than rolled over into the next day.

#include <cstdint>
#include <optional>
#include <string>

namespace dvr::cli {

// A moment of the recorder's wall clock, which is read as UTC everywhere.
struct UtcMoment {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  // Unix seconds of 00:00:00 on the moment's day.
  int64_t dayStart() const;
  int64_t unixSeconds() const { return dayStart() + hour * 3600 + minute * 60 + second; }
};

// "YYYY-MM-DD HH:MM:SS": month 1-12, a day of that month, hour 0-23, minute and second 0-59.
// On failure `why` says which field is wrong and why, or what form is expected.
std::optional<UtcMoment> parseUtcMoment(const std::string &text, std::string &why);

struct YearMonthText {
  int year = 0;
  int month = 0;
};

// "YYYY-MM", month 1-12. On failure `why` says what is wrong.
std::optional<YearMonthText> parseYearMonth(const std::string &text, std::string &why);

} // namespace dvr::cli
