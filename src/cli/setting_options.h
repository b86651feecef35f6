#pragma once

#include <utility>

namespace dvr::cli {

// Command-line names of the settings and their environment variables.
inline constexpr std::pair<const char *, const char *> kSettingOptions[] = {
    {"--ddns-redirector", "DVR_DDNS_REDIRECTOR"},
    {"--ddns-http-port", "DVR_DDNS_HTTP_PORT"},
    {"--ddns-suffix", "DVR_DDNS_SUFFIX"},
    {"--ddns-dns-server", "DVR_DDNS_DNS_SERVER"},
    {"--public-dns-server", "DVR_PUBLIC_DNS_SERVER"},
    {"--expected-oem", "DVR_EXPECTED_OEM"},
    {"--site-key", "DVR_SITE_KEY"},
    {"--ptz-codes", "DVR_PTZ_CODES"},
};

} // namespace dvr::cli
