/*
 * TCP sockets are opened, written, polled and closed here, with poll putting a limit on each wait
 * because the sockets are non-blocking. While a connection is being opened a UniqueFd owns the
 * descriptor, so every early return closes it. Sending shares lastErrno with the session's other
 * threads: it is read before each attempt and set when the connection breaks, so one thread's
 * failure stops the senders too.
 */
#include "protocol/socket_util.h"

#include "protocol/dvr_log.h"
#include "protocol/session_state.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace dvr {

void UniqueFd::reset(int fd) {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
  m_fd = fd;
}

bool parseDottedIpv4(const char *text, uint32_t &addrNetworkOrder) {
  in_addr addr{};
  // inet_pton takes only four decimal parts and does no name lookup. On failure the output is not
  // written.
  if (text == nullptr || inet_pton(AF_INET, text, &addr) != 1) {
    return false;
  }
  addrNetworkOrder = addr.s_addr;
  return true;
}

namespace {

bool setOptions(int fd, const TcpOptions &options) {
  const int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return false;
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options.sendBuffer, sizeof options.sendBuffer) != 0)
    return false;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer,
                 sizeof options.receiveBuffer) != 0)
    return false;
  // Linux has no SO_NOSIGPIPE: writes use MSG_NOSIGNAL instead (tcpSendOn).
  const int flags = fcntl(fd, F_GETFL, 0);
  // The existing flags are kept and O_NONBLOCK added. This must precede connect, which would
  // otherwise block beyond the reach of the time limit and the cancel check.
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

UniqueFd openTcpConnection(uint32_t addrNetworkOrder, uint16_t port, const TcpOptions &options,
                           const std::function<bool()> &cancelled) {
  UniqueFd sock(::socket(AF_INET, SOCK_STREAM, 0));
  if (!sock.valid()) {
    dvr_log("socket() failed: %d", errno);
    return {};
  }
  if (!setOptions(sock.get(), options)) {
    dvr_log("setsockopt failed: %d", errno);
    return {};
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = addrNetworkOrder;
  const int rc = ::connect(sock.get(), reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
  if (rc != 0 && errno != EINPROGRESS) {
    dvr_log("connect error: %d", errno);
    return {};
  }
  if (cancelled && cancelled()) {
    return {};
  }
  // Wait up to 3 s in short slices, so that a cancelled session does not sit out the wait.
  pollfd pfd{sock.get(), POLLIN | POLLOUT, 0};
  int ready = 0;
  // Up to 30 slices of 100 ms make the 3 s. A poll error gives -1 and ends the loop as well, so
  // ready tells the three outcomes apart below.
  for (int waited = 0; waited < 3000 && ready == 0; waited += 100) {
    ready = ::poll(&pfd, 1, 100);
    if (ready == 0 && cancelled && cancelled()) {
      return {};
    }
  }
  if (ready <= 0) {
    dvr_log("connect select %s: %d", ready == 0 ? "timeout" : "error", errno);
    // A connect that succeeded at once (rc 0) keeps its socket whatever the poll said.
    return rc == 0 ? std::move(sock) : UniqueFd{};
  }
  // A refused connection also makes poll report the socket as ready; only SO_ERROR tells success
  // from failure.
  int soError = 0;
  socklen_t len = sizeof soError;
  if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
    dvr_log("connect failed: %d", soError != 0 ? soError : errno);
    return {};
  }
  return sock;
}

// One message may take several sends, so callers sharing a socket must take turns or their bytes
// could mix.
int tcpSendOn(int sock, const uint8_t *bytes, int length, std::atomic<int32_t> &lastErrno) {
  if (sock == -1) {
    return -2;
  }
  int sent = 0;
  while (true) {
    if (lastErrno.load(std::memory_order_relaxed) != 0) {
      return -2;
    }
    pollfd pfd{sock, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, 3000);
    if (ready < 0) {
      dvr_log("select error - tcpSend : %d", errno);
      return -1;
    }
    // lastErrno stays as it was on -1, and part of the message may already have been sent.
    if (ready == 0) {
      dvr_log("1. tcpSend:select timeout %d", errno);
      return -1;
    }
    // Error and hang-up count as ready, so that the send below meets the actual error and reports
    // it.
    if ((pfd.revents & (POLLOUT | POLLERR | POLLHUP)) == 0) {
      dvr_log("not ready - tcpSend: %d", errno);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // If 5000 of 8000 bytes are accepted, the next round sends the remaining 3000 from offset
    // 5000. Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends
    // the process by default.
    const ssize_t n = ::send(sock, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<int>(n);
    } else {
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        // The kernel buffer filled between the poll and the send; wait for room again.
        dvr_log("1. tcpSend:errno, %d", err);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      lastErrno.store(kNetworkLost, std::memory_order_relaxed);
      dvr_log("2, tcpSend:errno, %d", err);
      return -2;
    }
    if (sent >= length) {
      return 0;
    }
  }
}

int waitReadable(int sock, int timeoutMs) {
  pollfd pfd{sock, POLLIN, 0};
  const int ready = ::poll(&pfd, 1, timeoutMs);
  if (ready < 0) return -1;
  // Ready also covers a close by the peer or a socket error, so 1 does not promise data.
  return ready == 0 ? 0 : 1;
}

void closeAbortive(int sock) {
  if (sock < 0) return;
  // Zero linger makes close discard unsent data instead of delivering it, so it must be set first.
  // The descriptor is gone afterwards: a UniqueFd holding it has to release it beforehand.
  linger lg{1, 0};
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

} // namespace dvr
