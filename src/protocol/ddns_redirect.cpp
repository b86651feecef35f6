/*
 * Finds a recorder's current host by sending one HTTP request to a web redirector and taking the
 * host from the link in its page. requestDdnsRedirect runs the exchange in order: resolve,
 * connect, build the request in the caller's buffer, send, wait, read, parse. Building and parsing
 * do no network work themselves. hostOut is written only on success, so after a failure the caller
 * still has its old value.
 */
#include "protocol/ddns_redirect.h"

#include "protocol/dns_util.h"
#include "protocol/dvr_log.h"
#include "protocol/session_state.h"
#include "protocol/settings.h"
#include "protocol/socket_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <vector>

namespace dvr {

namespace {
// The redirector exchange always runs on channel 0's send buffer.
constexpr int kDdnsChannel = 0;
} // namespace

int buildDdnsRequest(uint8_t *buffer, size_t capacity, const std::string &typedAddr) {
  if (buffer == nullptr || capacity == 0)
    return -1;
  std::memset(buffer, 0, capacity);
  // snprintf returns the length the whole text needs, so a result of capacity or more means it was
  // cut. The fixed text takes 64 characters, which leaves 195 for the address in a 260-byte
  // buffer.
  const int length = std::snprintf(reinterpret_cast<char *>(buffer), capacity,
                                   "GET / HTTP/1.1\r\n"
                                   "Accept: */*\r\n"
                                   "User-Agent: Mozilla/4.0\r\n"
                                   "Host: %s\r\n"
                                   "\r\n",
                                   typedAddr.c_str());
  // A host with an embedded zero would send a shortened Host line: refuse it too.
  if (length < 0 || static_cast<size_t>(length) >= capacity ||
      typedAddr.find('\0') != std::string::npos) {
    // Wiping again keeps a partial request from staying in the buffer.
    std::memset(buffer, 0, capacity);
    return -1;
  }
  return length;
}

int parseDdnsRedirectPage(std::string_view page, std::string &hostOut) {
  if (page.find("Location:") == std::string_view::npos ||
      page.find("Server:") == std::string_view::npos) {
    return -1;
  }
  // Tested before the link, so a page that has both an error and a link counts as an error.
  if (page.find("DVR_Error=") != std::string_view::npos)
    return -2;
  constexpr std::string_view kLinkStart = "<a HREF=\"http://";
  const size_t link = page.find(kLinkStart);
  if (link == std::string_view::npos)
    return -1;
  const size_t hostStart = link + kLinkStart.size();
  // The host ends at the first colon or slash, so a link to "rec1:80/" gives "rec1". If neither
  // follows, the end of the host is unknown and the link is refused.
  const size_t hostEnd = page.find_first_of(":/", hostStart);
  if (hostEnd == std::string_view::npos)
    return -1;
  const size_t length = hostEnd - hostStart;
  if (length == 0 || length > kDdnsMaxHost)
    return -1;
  hostOut.assign(page.substr(hostStart, length));
  return 0;
}

int requestDdnsRedirect(const std::string &lowerAddr, const std::string &typedAddr,
                        uint8_t *sendBuffer, std::atomic<int32_t> &lastErrno,
                        std::string &hostOut) {
  if (lowerAddr.empty() || lowerAddr.size() > kDdnsMaxHost ||
      lowerAddr.find('\0') != std::string::npos) {
    dvr_log("req_tarvo_ddns: address empty or longer than %zu characters", kDdnsMaxHost);
    return -1;
  }
  const int32_t address = resolveIpv4(lowerAddr.c_str());
  if (address == -1) {
    dvr_log("Network access not available... 2");
    return -1;
  }

  UniqueFd sock = openTcpConnection(static_cast<uint32_t>(address),
                                    settings().ddnsRedirectorPort.port, TcpOptions{960, 65536});
  if (!sock.valid())
    return -1;

  const int length = buildDdnsRequest(sendBuffer, kDdnsSendBuffer, typedAddr);
  if (length < 0) {
    dvr_log("req_tarvo_ddns: request for a %zu-character address does not fit %zu bytes",
            typedAddr.size(), kDdnsSendBuffer);
    return -1;
  }
  if (tcpSendOn(sock.get(), sendBuffer, length, lastErrno) != 0) {
    dvr_log("\nreq_tarvo_ddns - failed: %d", kDdnsChannel);
    return -1;
  }
  dvr_log("\n[%d]%s", kDdnsChannel, reinterpret_cast<const char *>(sendBuffer));

  const int ready = waitReadable(sock.get(), 3000);
  if (ready <= 0) {
    dvr_log("req_tarvo_ddns: %s waiting for the reply", ready == 0 ? "time-out" : "select error");
    return -1;
  }
  int soError = 0;
  socklen_t soLength = sizeof soError;
  // A socket also becomes readable when an error is pending, so SO_ERROR is checked before the
  // read.
  if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0 || soError != 0) {
    dvr_log("req_tarvo_ddns: socket error %d", soError != 0 ? soError : errno);
    return -1;
  }
  std::vector<char> reply(kDdnsReplyBuffer);
  const ssize_t n = ::recv(sock.get(), reply.data(), reply.size(), 0);
  if (n < 0) {
    // errno is saved first because the logging call may change it.
    const int err = errno;
    dvr_log("recv_size == SOCKET_ERROR");
    if (err != EINPROGRESS && err != EWOULDBLOCK && err != EAGAIN) {
      dvr_log("errno != EINPROGRESS && errno!= EWOULDBLOCK");
      lastErrno.store(kReplyFailed, std::memory_order_relaxed);
    }
    return -1;
  }
  // The string adds the closing zero that the log's %s needs, which a completely filled reply
  // buffer would lack. If the peer closed without sending, the page is empty and parsing returns
  // -1.
  const std::string page(reply.data(), static_cast<size_t>(n));
  dvr_log("recv_size: %d, %s", static_cast<int>(n), page.c_str());
  const int result = parseDdnsRedirectPage(page, hostOut);
  if (result == -1)
    dvr_log("req_tarvo_ddns: reply without the expected headers or link");
  return result;
}

} // namespace dvr
