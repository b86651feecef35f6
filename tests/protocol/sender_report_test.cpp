/*
 * Checks the reading of RTCP sender reports and the conversion of their NTP seconds to Unix time.
 * A helper builds packets cut at chosen lengths, and the table states which fields can still be
 * read from each.
 */
#include "protocol/sender_report.h"

#include <gtest/gtest.h>

#include <vector>

namespace dvr {
namespace {

// An RTCP packet of `length` bytes: type, NTP seconds, fraction and RTP timestamp where they fit.
std::vector<uint8_t> rtcp(size_t length, uint8_t type, uint32_t ntp, uint32_t fraction,
                          uint32_t rtp) {
  std::vector<uint8_t> p(length, 0);
  // Writes big-endian and checks each byte against the length, so a short packet holds the front
  // part of a field.
  auto put = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4 && at + i < length; ++i)
      p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  if (length > 1)
    p[1] = type;
  put(8, ntp);
  put(12, fraction);
  put(16, rtp);
  return p;
}

TEST(SenderReport, ReadsWhatThePacketHolds) {
  struct Case {
    size_t length;
    uint8_t type;
    bool read;
    bool hasRtp;
  };
  // The limits follow from four-byte fields at offsets 8, 12 and 16: seconds need 12 bytes, the
  // fraction 16 and the RTP timestamp 20. Fields that did not arrive read as 0.
  const Case cases[] = {
      {11, 200, false, false}, // too short for the NTP seconds
      {12, 200, true, false},  {16, 200, true, false},
      {20, 200, true, true},   {28, 200, true, true},
      {28, 201, true, true}, // read whatever its type; the caller decides
  };
  for (const Case &c : cases) {
    const auto bytes = rtcp(c.length, c.type, 3786825600u, 0x80000000u, 123456u);
    const auto r = readSenderReport(bytes.data(), bytes.size());
    ASSERT_EQ(r.has_value(), c.read) << c.length;
    if (!r)
      continue;
    EXPECT_EQ(r->isSenderReport(), c.type == 200) << c.length;
    EXPECT_EQ(r->unixSeconds(), 1577836800) << c.length; // 2020-01-01 00:00:00 UTC
    EXPECT_EQ(r->ntpFraction, c.length >= 16 ? 0x80000000u : 0u) << c.length;
    EXPECT_EQ(r->hasRtpTimestamp, c.hasRtp) << c.length;
    EXPECT_EQ(r->rtpTimestamp, c.hasRtp ? 123456u : 0u) << c.length;
  }
  EXPECT_FALSE(readSenderReport(nullptr, 28).has_value());
}

// The conversion subtracts 2208988800, the seconds from 1900 to 1970: 3786825600 becomes
// 1577836800.
TEST(SenderReport, NtpSecondsAsUnixSeconds) {
  EXPECT_EQ(unixFromNtpSeconds(3600000000u), 1391011200); // 2014-01-29 16:00:00
  EXPECT_EQ(unixFromNtpSeconds(3786825600u), 1577836800); // 2020-01-01 00:00:00
  EXPECT_EQ(unixFromNtpSeconds(2208988800u), 0);
}

} // namespace
} // namespace dvr
