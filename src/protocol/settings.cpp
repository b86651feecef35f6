/*
 * Text overrides become typed settings here, and one process-wide copy of them is held. Each
 * environment variable that is set goes by name through apply, which checks the text before it
 * assigns, so a bad value costs only its own setting. The shared copy is built on first access and
 * replaced as a whole, both under one lock.
 */
#include "protocol/settings.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace dvr {
namespace {

// The position in this table is the button's PtzButton value and its index in ptzCodes, so all
// three must keep the same order.
constexpr const char *kPtzNames[kPtzButtonCount] = {
    "left", "up", "right", "down", "upleft", "upright", "downleft", "downright",
    "focusin", "focusout", "zoomin", "zoomout",
};

bool parseInt(const std::string &text, long long lo, long long hi, long long &out) {
  if (text.empty()) {
    return false;
  }
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  // Base 0 takes the base from the prefix: "80" and "0x50" both give 80, while "010" gives 8.
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || v < lo || v > hi) {
    return false;
  }
  out = v;
  return true;
}

bool parsePtzCodes(const std::string &text, std::array<int, kPtzButtonCount> &codes) {
  // Edits go to a copy, so a bad item late in the list leaves codes as they were. The copy starts
  // from the present codes: "left=9" changes index 0 alone.
  auto result = codes;
  std::stringstream list(text);
  std::string item;
  // An empty text has no items and succeeds without a change. Names must match exactly, so a space
  // after a comma makes the list invalid; of a repeated name the last code counts.
  while (std::getline(list, item, ',')) {
    const auto eq = item.find('=');
    if (eq == std::string::npos) {
      return false;
    }
    const std::string name = item.substr(0, eq);
    long long code = 0;
    if (!parseInt(item.substr(eq + 1), -128, 255, code)) {
      return false;
    }
    bool found = false;
    for (int i = 0; i < kPtzButtonCount; ++i) {
      if (name == kPtzNames[i]) {
        result[i] = static_cast<int>(code);
        found = true;
      }
    }
    if (!found) {
      return false;
    }
  }
  codes = result;
  return true;
}

std::mutex &settingsLock() {
  static std::mutex lock;
  return lock;
}

// Call only with settingsLock held. Even a first call from setSettings reads the environment
// before the value is replaced.
Settings &current() {
  static Settings s = Settings::fromEnvironment();
  return s;
}

} // namespace

bool parseHostPort(const std::string &text, uint16_t defaultPort, HostPort &out) {
  HostPort result{text, defaultPort};
  // The last colon splits the text. "host:81" gives host and 81; "host:" fails for its empty port
  // and ":81" for its empty host, and out is then untouched.
  const auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    long long port = 0;
    if (!parseInt(text.substr(colon + 1), 1, 65535, port)) {
      return false;
    }
    result.host = text.substr(0, colon);
    result.port = static_cast<uint16_t>(port);
  }
  if (result.host.empty()) {
    return false;
  }
  out = result;
  return true;
}

const char *ptzButtonName(PtzButton button) { return kPtzNames[static_cast<int>(button)]; }

bool Settings::apply(const std::string &variable, const std::string &value) {
  long long n = 0;
  if (variable == "DVR_DEFAULT_ADDRESS") {
    defaultAddress = value;
  } else if (variable == "DVR_DEFAULT_PORT") {
    if (!parseInt(value, 1, 65535, n)) return false;
    defaultPort = static_cast<int>(n);
  } else if (variable == "DVR_DEFAULT_ID") {
    defaultId = value;
  } else if (variable == "DVR_DEFAULT_PASSWORD") {
    defaultPassword = value;
  } else if (variable == "DVR_DDNS_REDIRECTOR") {
    // An empty redirector or suffix is refused, whereas the default address, ID and password may
    // be set to empty.
    if (value.empty()) return false;
    ddnsRedirector = value;
  } else if (variable == "DVR_DDNS_HTTP_PORT") {
    if (!parseInt(value, 1, 65535, n)) return false;
    ddnsRedirectorPort.port = static_cast<uint16_t>(n);
  } else if (variable == "DVR_DDNS_SUFFIX") {
    if (value.empty()) return false;
    ddnsSuffix = value;
  } else if (variable == "DVR_DDNS_DNS_SERVER") {
    return parseHostPort(value, 53, ddnsDnsServer);
  } else if (variable == "DVR_PUBLIC_DNS_SERVER") {
    return parseHostPort(value, 53, publicDnsServer);
  } else if (variable == "DVR_EXPECTED_OEM") {
    if (!parseInt(value, 0, 255, n)) return false;
    expectedOem = static_cast<uint8_t>(n);
  } else if (variable == "DVR_SITE_KEY") {
    // The number is parsed as long long, so the full unsigned 32-bit range passes the check before
    // the cast.
    if (!parseInt(value, 0, 0xFFFFFFFFLL, n)) return false;
    siteKey = static_cast<uint32_t>(n);
  } else if (variable == "DVR_PTZ_CODES") {
    return parsePtzCodes(value, ptzCodes);
  } else {
    return false;
  }
  return true;
}

Settings Settings::fromEnvironment() {
  Settings s;
  static constexpr const char *kVariables[] = {
      "DVR_DEFAULT_ADDRESS", "DVR_DEFAULT_PORT",      "DVR_DEFAULT_ID",        "DVR_DEFAULT_PASSWORD",
      "DVR_DDNS_REDIRECTOR", "DVR_DDNS_HTTP_PORT",    "DVR_DDNS_SUFFIX",       "DVR_DDNS_DNS_SERVER",
      "DVR_PUBLIC_DNS_SERVER", "DVR_EXPECTED_OEM",    "DVR_SITE_KEY",          "DVR_PTZ_CODES",
  };
  for (const char *name : kVariables) {
    // An unset variable keeps the default; one that is set but empty still goes to apply, which
    // decides whether empty is valid.
    if (const char *value = std::getenv(name)) {
      if (!s.apply(name, value)) {
        std::fprintf(stderr, "ignoring invalid %s=%s\n", name, value);
      }
    }
  }
  return s;
}

const Settings &settings() {
  std::lock_guard guard(settingsLock());
  return current();
}

void setSettings(const Settings &s) {
  std::lock_guard guard(settingsLock());
  current() = s;
}

} // namespace dvr
