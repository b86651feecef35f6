#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dvr {

// A host and UDP/TCP port, written "address[:port]" in settings.
struct HostPort {
  std::string host;
  uint16_t port = 0;
};

// Parses "address[:port]"; the port defaults to defaultPort. Returns false on an empty address or
// a port that is not a number from 1 to 65535.
bool parseHostPort(const std::string &text, uint16_t defaultPort, HostPort &out);

// The PTZ buttons of the live window, in the order of their default codes.
enum class PtzButton : int {
  Left, Up, Right, Down, UpLeft, UpRight, DownLeft, DownRight, FocusIn, FocusOut, ZoomIn, ZoomOut,
};
inline constexpr int kPtzButtonCount = 12;
const char *ptzButtonName(PtzButton button);

// Values that have a built-in default and can be overridden by an environment variable (and by the
// programs' command-line options). There is no configuration file.
struct Settings {
  std::string defaultAddress = "192.168.1.100"; // DVR_DEFAULT_ADDRESS
  int defaultPort = 5445;                       // DVR_DEFAULT_PORT
  std::string defaultId = "admin";              // DVR_DEFAULT_ID
  std::string defaultPassword = "1111";         // DVR_DEFAULT_PASSWORD (factory default)
  std::string ddnsRedirector = "ddns.orvana.net"; // DVR_DDNS_REDIRECTOR
  std::string ddnsSuffix = ".orvana.net";         // DVR_DDNS_SUFFIX
  HostPort ddnsDnsServer{"198.51.100.53", 53};    // DVR_DDNS_DNS_SERVER
  HostPort publicDnsServer{"8.8.8.8", 53};        // DVR_PUBLIC_DNS_SERVER
  HostPort ddnsRedirectorPort{"", 80};            // port the redirector is asked on (DVR_DDNS_HTTP_PORT)
  uint8_t expectedOem = 7;                        // DVR_EXPECTED_OEM
  uint32_t siteKey = 0x5A3C9E71u;                 // DVR_SITE_KEY
  // DVR_PTZ_CODES: "left=3,up=1,..." (names of ptzButtonName); unnamed buttons keep their default.
  std::array<int, kPtzButtonCount> ptzCodes{3, 1, 4, 2, 5, 6, 7, 8, 11, 12, 9, 10};

  // Built-in defaults overridden by the environment. Invalid values are reported on standard
  // error and the default is kept.
  static Settings fromEnvironment();

  // Applies one override by its environment-variable name; used by the programs' options too.
  // Returns false and leaves the value as it was when the text is invalid.
  bool apply(const std::string &variable, const std::string &value);
};

// The process-wide settings, read from the environment on first use.
const Settings &settings();
// Replaces the process-wide settings (programs after parsing their options, tests).
void setSettings(const Settings &s);

} // namespace dvr
