// What a recorder's address and port may be, before anything is looked up or connected.
#include "protocol/recorder_address.h"

#include <gtest/gtest.h>

#include <string>

namespace dvr {
namespace {

// Runs one table of address and port pairs through checkRecorderAddress, which returns nothing for
// an accepted pair and a readable reason for a refused one. The reason must contain the table's
// text, so rewording a message means changing it here too.
TEST(RecorderAddress, HostNamesAndIpAddressesPassOthersSayWhy) {
  std::string longName; // five parts of 50 characters or so and their dots: 255 in all
  // No part grows beyond 51 characters, so the 63-character limit on a part cannot be what refuses
  // this name: only the total of 255 against 253 can.
  for (int i = 0; i < 5; ++i)
    longName += (i ? "." : "") + std::string(50, static_cast<char>('a' + i));
  longName += "x";
  // One character past the limit for a part, while the whole name is only 68 characters with its
  // ending, so here the total length plays no role.
  std::string longPart(64, 'a'); // one part of 64 characters
  longPart += ".com";
  const struct {
    std::string address;
    // Wider than a port needs, so that -1 and 70000 reach the check unchanged. In 16 unsigned bits
    // 70000 would wrap to 4464 and look valid.
    long long port;
    const char *reason; // nullptr: accepted
  } cases[] = {
      {"127.0.0.1", 5445, nullptr},
      {"192.168.0.200", 1, nullptr},
      {"10.0.0.1", 65535, nullptr},
      {"dvr.example.com", 554, nullptr},
      {"dvr.example.com.", 554, nullptr},
      {"localhost", 5445, nullptr},
      {"my-dvr_2", 5445, nullptr},
      {"::1", 5445, nullptr},
      {"fe80::1:2", 5445, nullptr},
      {"[2001:db8::7]", 5445, nullptr},
      {"::ffff:192.0.2.1", 5445, nullptr},
      {"", 5445, "no address"},
      {":::", 5445, "\":::\" is not an IPv6 address"},
      {"1:2", 5445, "\"1:2\" is not an IPv6 address"},
      {"999.1.1.1", 5445, "\"999.1.1.1\" is not an IPv4 address: 999 is not 0 to 255"},
      {"1.2.3", 5445, "\"1.2.3\" is not an IPv4 address: it has 3 numbers, not 4"},
      {"1.2.3.4.5", 5445, "\"1.2.3.4.5\" is not an IPv4 address: it has 5 numbers, not 4"},
      {"1..3.4", 5445, "\"1..3.4\" is not an IPv4 address: a number is missing"},
      {"1.2.3.0255", 5445, "\"1.2.3.0255\" is not an IPv4 address: 0255 is not 0 to 255"},
      {"dvr example", 5445,
       "\"dvr example\" is not a host name: a space or a character outside "
       "ASCII is not allowed"},
      {" dvr", 5445,
       "\" dvr\" is not a host name: a space or a character outside ASCII is not "
       "allowed"},
      {"dvr/x", 5445, "\"dvr/x\" is not a host name: '/' is not allowed"},
      {"dvr..example", 5445, "\"dvr..example\" is not a host name: two dots in a row"},
      {".dvr", 5445, "\".dvr\" is not a host name: two dots in a row, or a dot at the start"},
      {"-dvr.example", 5445,
       "\"-dvr.example\" is not a host name: a part between dots starts or "
       "ends with '-'"},
      {longPart, 5445, "is longer than 63 characters"},
      {longName, 5445, "longer than 253 characters"},
      {"127.0.0.1", 0, "port 0 is not 1 to 65535"},
      {"127.0.0.1", 70000, "port 70000 is not 1 to 65535"},
      {"127.0.0.1", 99999, "port 99999 is not 1 to 65535"},
      {"127.0.0.1", -1, "port -1 is not 1 to 65535"},
      {"999.1.1.1", 70000, "999 is not 0 to 255"}, // the address is said first
  };
  for (const auto &c : cases) {
    const auto why = checkRecorderAddress(c.address, c.port);
    if (c.reason == nullptr) {
      EXPECT_FALSE(why) << c.address << ":" << c.port << " refused: " << why.value_or("");
    } else {
      // Must stop the test rather than go on, because the next line dereferences the reason.
      ASSERT_TRUE(why) << c.address << ":" << c.port << " accepted";
      // A substring match lets the two long names be listed by the end of their message alone.
      EXPECT_NE(why->find(c.reason), std::string::npos) << c.address << ": " << *why;
    }
  }
}

} // namespace
} // namespace dvr
