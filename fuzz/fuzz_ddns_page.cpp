// Feeds arbitrary text to the redirector page reader.

#include "protocol/ddns_redirect.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string host;
  const int result = dvr::parseDdnsRedirectPage(
      std::string_view(reinterpret_cast<const char *>(data), size), host);
  // Result 0 promises a usable host: not empty, at most kDdnsMaxHost long, and free of ':' and
  // '/', so no port or path is left in it.
  if (result == 0 && (host.empty() || host.size() > dvr::kDdnsMaxHost ||
                      host.find_first_of(":/") != std::string::npos)) {
    __builtin_trap();
  }
  // Any other result must leave host empty.
  if (result != 0 && !host.empty())
    __builtin_trap();
  return 0;
}
