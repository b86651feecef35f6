/*
 * Checks how a recorder's seconds since 1970 become text, and how a number is read from the start
 * of typed text. The clock test changes the process-wide time zone and puts it back.
 */
#include "live/recorder_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace dvr {
namespace {

TEST(RecorderClock, ShownAsUtcWhateverTheLocalZone) {
  const char *old = std::getenv("TZ");
  // Copied, because the setenv below may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  // New York would show 04:30:00 here, five hours earlier.
  EXPECT_EQ(formatRecorderClock(1325410200), "2012-01-01 09:30:00");
  EXPECT_EQ(formatRecorderClock(0), "1970-01-01 00:00:00");
  EXPECT_EQ(formatRecorderClock(2147483647), "2038-01-19 03:14:07");
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(PortField, LeadingIntegerOrZero) {
  struct Case {
    const char *text;
    int value;
  };
  const Case cases[] = {{"5445", 5445}, {"  80abc", 80}, {"abc", 0},
                        {"", 0},        {"-3", -3},      {"99999999999999", 2147483647},
                        {"+12", 12},    {"12 34", 12}};
  for (const auto &c : cases)
    EXPECT_EQ(leadingInteger(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
} // namespace dvr
