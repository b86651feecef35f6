#pragma once

// The maker's dynamic-DNS web redirector: asked over HTTP for a recorder name, it answers with a
// page that links to the recorder; the host of that link becomes the address to connect to.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dvr {

// Room for the address text, as in the session's 260-byte address field.
inline constexpr size_t kDdnsMaxHost = 259;
inline constexpr size_t kDdnsSendBuffer = 260;
inline constexpr size_t kDdnsReplyBuffer = 65536;

// Builds the redirector request for `typedAddr` (the address as the user typed it) in `buffer`,
// zeroed first. Returns the length of the text, or -1 when it would not fit with its final zero.
int buildDdnsRequest(uint8_t *buffer, size_t capacity, const std::string &typedAddr);

// Reads the redirector's reply page. 0: `hostOut` holds the recorder's host; -1: the page lacks
// the "Location:" or "Server:" header or a usable link (or its host is empty or longer than
// kDdnsMaxHost characters); -2: the redirector reported "DVR_Error=" for the name.
int parseDdnsRedirectPage(std::string_view page, std::string &hostOut);

// Asks the redirector, found at `lowerAddr` (the lower-cased address: dotted or resolved through
// ngethostbyname) on the configured HTTP port, for the recorder named `typedAddr`. The request is
// built in `sendBuffer` (channel 0's kDdnsSendBuffer bytes) and sent with the session's failure
// word. Returns 0 with `hostOut` set, -1 when the lookup failed, -2 when the redirector reported
// an error for the name. A failed read of the reply sets `lastErrno` to -3.
int requestDdnsRedirect(const std::string &lowerAddr, const std::string &typedAddr,
                        uint8_t *sendBuffer, std::atomic<int32_t> &lastErrno, std::string &hostOut);

} // namespace dvr
