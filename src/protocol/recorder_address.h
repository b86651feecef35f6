#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a recorder's address and port may be, checked before anything is looked up or connected:
// a port of 1 to 65535, and an address that is a host name, a dotted IPv4 address or an IPv6
// address. Pure: the reasons are texts for the user ("port 70000 is not 1 to 65535").
namespace dvr {

// Why `address` cannot name a recorder; nullopt when it can. A text of digits and dots is taken
// for an IPv4 address, one with a colon for an IPv6 address (with or without brackets), anything
// else for a host name (labels of letters, digits, '-' and '_', 1 to 63 characters each, no '-'
// at either end; 253 characters in all, a final dot aside).
std::optional<std::string> checkRecorderHost(std::string_view address);

// Why `port` cannot be a recorder's port; nullopt for 1 to 65535.
std::optional<std::string> checkRecorderPort(long long port);

// Both checks, the address first.
std::optional<std::string> checkRecorderAddress(std::string_view address, long long port);

} // namespace dvr
