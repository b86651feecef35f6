#pragma once

#include <cstdint>
#include <string>

namespace dvr {

// The recorder's clock as the live window shows it: "yyyy-MM-dd HH:mm:ss" of the Unix seconds,
// read as UTC (the recorder's wall clock is shown as it comes, whatever the computer's zone).
std::string formatRecorderClock(int64_t unixSeconds);

// The port field's value: the integer its text begins with (after blanks), 0 when it does not
// begin with a number; values beyond the int range are clamped.
int leadingInteger(const std::string &text);

} // namespace dvr
