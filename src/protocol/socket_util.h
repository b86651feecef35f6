#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace dvr {

// Owns one socket descriptor; closes it when it goes.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset(int fd = -1);

private:
  int m_fd = -1;
};

// Parses a dotted IPv4 address into network byte order. False when the text is not one.
bool parseDottedIpv4(const char *text, uint32_t &addrNetworkOrder);

struct TcpOptions {
  int sendBuffer = 5120;
  int receiveBuffer = 65536;
};

// Opens a non-blocking TCP connection with no Nagle delay, the given buffer sizes and no SIGPIPE,
// and waits up to 3 seconds for it. `cancelled` is asked during the wait; a true answer gives up. Returns the connected socket or an invalid one; failures are logged.
UniqueFd openTcpConnection(uint32_t addrNetworkOrder, uint16_t port, const TcpOptions &options,
                           const std::function<bool()> &cancelled = {});

// Writes all `length` bytes to a non-blocking socket: each wait for writability lasts at most
// 3 seconds. Results: 0 all sent; -1 not writable in time (or select failed); -2 no socket, the
// session has already failed (`lastErrno` non-zero, checked before every attempt) or the
// connection broke (then `lastErrno` becomes -2).
int tcpSendOn(int sock, const uint8_t *bytes, int length, std::atomic<int32_t> &lastErrno);

// Waits up to timeoutMs for the socket to become readable. 1 ready, 0 time-out, -1 error.
int waitReadable(int sock, int timeoutMs);

// Closes abortively: linger on with time 0, shut both directions, close.
void closeAbortive(int sock);

} // namespace dvr
