/*
 * Runs the emulator's TCP side: one acceptor thread owns the listening socket and turns each
 * accepted client into a Connection, while an optional warmer thread prepares synthetic clips
 * ahead of the first viewer. start() readies the shared context, binds, then launches the threads;
 * stop() raises stop_, joins both and only then ends the connections. The accept loop also drives
 * an optional down and up cycle, in which it closes the listener, resets the clients and later
 * binds the same port again. connections_ is touched only under its mutex.
 */
#include "emulator_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "connection.h"
#include "emu_log.h"

namespace emu {
namespace {
// %g drops trailing zeros, so 2.0 reads "2 s" and 1.5 reads "1.5 s".
std::string secondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}
} // namespace

EmulatorServer::EmulatorServer(EmulatorOptions options)
    : ctx_(std::make_unique<ServerContext>(std::move(options), std::time(nullptr))) {}

// Harmless after an explicit stop(): the threads are no longer joinable and the connection list is
// empty. Without it, destroying a running std::thread would terminate the process.
EmulatorServer::~EmulatorServer() { stop(); }

bool EmulatorServer::start(std::string &error) {
  const EmulatorOptions &o = ctx_->options();
  // Both steps come before the bind, so a failure here returns with no port open and no thread to
  // join.
  if (!ctx_->openRelays(error) || !ctx_->prepareAudio(error)) {
    return false;
  }
  if (!listen(o.port, error)) {
    return false;
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
  if (o.warmUp) {
    warmer_ = std::thread([this] {
      const EmulatorOptions &opt = ctx_->options();
      // stop_ is checked between channels, so stop() waits for the clip in progress but not for
      // the rest. Channels fed from files or a relay need no synthetic clip, and a failure here
      // does not fail start().
      for (int ch = 0; ch < opt.channels && !stop_.load(); ++ch) {
        if (opt.files.empty() && !opt.relays.count(ch)) {
          std::string ignored;
          ctx_->clips().synthetic(ch, ignored);
        }
      }
    });
  }
  return true;
}

bool EmulatorServer::listen(int port, std::string &error) {
  const EmulatorOptions &o = ctx_->options();
  // The socket stays in a local until every step has succeeded, so a failed attempt leaves
  // listener_ and port_ as they were. acceptLoop() relies on that when it retries.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // Lets the bind succeed while old connections on this port linger in TIME_WAIT, as they can
  // after a quick restart.
  const int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (o.receiveBufferBytes > 0) {
    // Set before listening, so that every accepted connection has it from its first byte.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &o.receiveBufferBytes,
                 sizeof o.receiveBufferBytes);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, o.listenAddress.c_str(), &a.sin_addr) != 1) {
    error = "listen address " + o.listenAddress + " is not a dotted IPv4 address";
    return false;
  }
  if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    error =
        "cannot bind " + o.listenAddress + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  if (::listen(fd.get(), 64) != 0) {
    error = std::string("listen: ") + std::strerror(errno);
    return false;
  }
  // With port 0 the kernel chooses, so the real number is read back. Storing it lets the next up
  // phase return to the same port.
  socklen_t len = sizeof a;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&a), &len);
  port_ = ntohs(a.sin_port);
  listener_ = std::move(fd);
  return true;
}

void EmulatorServer::stopConnections(bool abortive) {
  std::vector<std::unique_ptr<Connection>> all;
  {
    // The lock covers only the swap; the waiting below happens without it.
    std::lock_guard lock(connectionsMutex_);
    all.swap(connections_);
  }
  // All are told first, so their threads wind down together rather than one after another.
  for (auto &c : all) {
    c->requestStop(abortive);
  }
  for (auto &c : all) {
    c->stop();
  }
  if (abortive && !all.empty()) {
    logLine("down: reset " + std::to_string(all.size()) + " connection(s)");
  }
}

void EmulatorServer::stop() {
  stop_.store(true);
  // The acceptor goes first because it adds connections and owns the listener. Once it is joined,
  // nothing can be added behind the back of stopConnections().
  if (acceptor_.joinable()) {
    acceptor_.join();
  }
  if (warmer_.joinable()) {
    warmer_.join();
  }
  stopConnections(false);
  listener_.reset();
}

void EmulatorServer::reapFinished() {
  // Connections whose client has gone are joined here, so threads do not pile up.
  std::lock_guard lock(connectionsMutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished()) {
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void EmulatorServer::acceptLoop() {
  using Clock = std::chrono::steady_clock;
  const EmulatorOptions &o = ctx_->options();
  // Both durations must be positive, otherwise the server stays up and changeAt is never looked
  // at.
  const bool cycles = o.downAfterSeconds > 0 && o.downForSeconds > 0;
  auto seconds = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  auto changeAt = Clock::now() + seconds(o.downAfterSeconds);
  bool bindFailureLogged = false;
  const std::string where = o.listenAddress + ":" + std::to_string(port_);
  while (!stop_.load()) {
    const auto now = Clock::now();
    if (cycles && now >= changeAt) {
      if (listener_.valid()) {
        // Down: no listening socket, so a connect is refused, and every connection reset.
        listener_.reset();
        logLine("down: not listening on " + where + " for " + secondsText(o.downForSeconds));
        // The listener is closed by now, so a client that reconnects right after its reset is
        // refused instead of being queued. The down time below is counted from when all connection
        // threads have ended.
        stopConnections(true);
        changeAt = Clock::now() + seconds(o.downForSeconds);
      } else if (std::string error; listen(port_, error)) {
        logLine("up again: listening on " + where);
        bindFailureLogged = false;
        changeAt = Clock::now() + seconds(o.downAfterSeconds);
      } else {
        if (!bindFailureLogged) {
          logLine("up again failed: " + error + "; retrying every 0.1 s");
          bindFailureLogged = true;
        }
        changeAt = Clock::now() + std::chrono::milliseconds(100);
      }
      continue;
    }
    // Wake in time for the next change of state.
    int timeoutMs = 100;
    if (cycles) {
      // Rounding up matters: 0.3 ms left becomes 1 ms, where rounding down would give 0 and spin
      // until the change. With 250 ms left the cap gives 100, which also bounds how long a stop
      // request goes unnoticed here.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(changeAt - now).count();
      timeoutMs = static_cast<int>(std::clamp<int64_t>(left, 0, 100));
    }
    reapFinished();
    if (!listener_.valid()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      continue;
    }
    pollfd pfd{listener_.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeoutMs);
    // A timeout or an interrupted poll goes back to the loop head, where stop_ and the cycle are
    // checked again.
    if (ready <= 0) {
      continue;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listener_.get(), reinterpret_cast<sockaddr *>(&peer), &len,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
        logLine(std::string("accept failed: ") + std::strerror(errno));
      }
      continue;
    }
    // Turns off Nagle's algorithm, so small replies are not held back to be merged with later
    // data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Asks for 1 MiB; the kernel may cap this at its own limit.
    const int sndbuf = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    char host[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    // nextId_ is used by this thread alone and so needs no lock.
    auto c = std::make_unique<Connection>(*ctx_, UniqueFd(fd), nextId_++,
                                          std::string(host) + ":" + std::to_string(ntohs(peer.sin_port)));
    c->start();
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back(std::move(c));
  }
}

} // namespace emu
