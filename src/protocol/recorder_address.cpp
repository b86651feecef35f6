/*
 * Checks a recorder address and port as text and numbers alone, answering with a sentence that
 * says what is wrong, or with nothing when they pass. checkRecorderHost picks the check by the
 * characters present: a colon means IPv6, only digits and dots mean IPv4, and the rest is held to
 * the host name rules. No name is looked up, and the address is judged before the port, so the
 * first fault found is the one reported.
 */
#include "protocol/recorder_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace dvr {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only, whatever the locale: a host name's letters are the 26 of the alphabet.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isVisible(char c) { return c > ' ' && c < 0x7f; }

// What the user typed, quoted (spaces at either end show) and cut when long.
std::string shown(std::string_view text) {
  constexpr size_t kLongest = 64;
  std::string out(text.substr(0, kLongest));
  if (text.size() > kLongest)
    out += "...";
  return "\"" + out + "\"";
}

// Expects only digits and dots, as checkRecorderHost ensures; std::stoi would throw on a part
// without a number.
std::optional<std::string> checkIpv4(std::string_view address) {
  const std::string why = shown(address) + " is not an IPv4 address: ";
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = address.find('.', start);
    const std::string_view part =
        address.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    ++parts;
    if (part.empty())
      return why + "a number is missing";
    // The length is tested first, so std::stoi gets at most three digits and cannot overflow. This
    // also refuses 0001, while 001 passes.
    if (part.size() > 3 || std::stoi(std::string(part)) > 255)
      return why + std::string(part) + " is not 0 to 255";
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  if (parts != 4)
    return why + "it has " + std::to_string(parts) + " numbers, not 4";
  return std::nullopt;
}

std::optional<std::string> checkIpv6(std::string_view address) {
  std::string_view inner = address;
  // Brackets come off only as a pair: [::1] is read as ::1, while [::1 reaches inet_pton unchanged
  // and fails.
  if (inner.size() >= 2 && inner.front() == '[' && inner.back() == ']')
    inner = inner.substr(1, inner.size() - 2);
  in6_addr parsed{};
  const std::string text(inner);
  if (inet_pton(AF_INET6, text.c_str(), &parsed) != 1)
    return shown(address) + " is not an IPv6 address";
  return std::nullopt;
}

std::optional<std::string> checkHostName(std::string_view address) {
  const std::string why = shown(address) + " is not a host name: ";
  std::string_view name = address;
  // Only one dot is dropped, so "dvr.." still ends in an empty label and is refused. The dropped
  // dot does not count towards the 253 characters.
  if (!name.empty() && name.back() == '.')
    name.remove_suffix(1); // the root: "dvr.example.com." is the same name
  constexpr size_t kLongestName = 253;
  constexpr size_t kLongestLabel = 63;
  if (name.size() > kLongestName)
    return why + "longer than 253 characters";
  size_t start = 0;
  while (true) {
    const size_t dot = name.find('.', start);
    const std::string_view label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty())
      return why + "two dots in a row, or a dot at the start";
    if (label.size() > kLongestLabel)
      return why + "a part between dots is longer than 63 characters";
    for (const char c : label) {
      if (!isLetter(c) && !isDigit(c) && c != '-' && c != '_') {
        return why +
               (isVisible(c) ? std::string("'") + c + "'"
                             : std::string("a space or a character outside ASCII")) +
               " is not allowed";
      }
    }
    // front and back need at least one character, which the empty-label test above guarantees.
    if (label.front() == '-' || label.back() == '-')
      return why + "a part between dots starts or ends with '-'";
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> checkRecorderHost(std::string_view address) {
  if (address.empty())
    return std::string("no address");
  if (address.find(':') != std::string_view::npos)
    return checkIpv6(address);
  // all_of is also true of an empty text, so the empty case has to be answered before this.
  if (std::all_of(address.begin(), address.end(), [](char c) { return isDigit(c) || c == '.'; }))
    return checkIpv4(address);
  return checkHostName(address);
}

std::optional<std::string> checkRecorderPort(long long port) {
  if (port < 1 || port > 65535)
    return "port " + std::to_string(port) + " is not 1 to 65535";
  return std::nullopt;
}

std::optional<std::string> checkRecorderAddress(std::string_view address, long long port) {
  if (auto why = checkRecorderHost(address))
    return why;
  return checkRecorderPort(port);
}

} // namespace dvr
