#include "emulator_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "connection.h"
#include "emu_log.h"

namespace emu {

EmulatorServer::EmulatorServer(EmulatorOptions options)
    : ctx_(std::make_unique<ServerContext>(std::move(options), std::time(nullptr))) {}

EmulatorServer::~EmulatorServer() { stop(); }

bool EmulatorServer::start(std::string &error) {
  const EmulatorOptions &o = ctx_->options();
  if (!ctx_->openRelays(error)) {
    return false;
  }
  listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.valid()) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int one = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (o.receiveBufferBytes > 0) {
    // Set before listening, so that every accepted connection has it from its first byte.
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, &o.receiveBufferBytes,
                 sizeof o.receiveBufferBytes);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(o.port));
  if (::inet_pton(AF_INET, o.listenAddress.c_str(), &a.sin_addr) != 1) {
    error = "listen address " + o.listenAddress + " is not a dotted IPv4 address";
    return false;
  }
  if (::bind(listener_.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    error = "cannot bind " + o.listenAddress + ":" + std::to_string(o.port) + ": " +
            std::strerror(errno);
    return false;
  }
  if (::listen(listener_.get(), 64) != 0) {
    error = std::string("listen: ") + std::strerror(errno);
    return false;
  }
  socklen_t len = sizeof a;
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
  if (o.warmUp) {
    warmer_ = std::thread([this] {
      const EmulatorOptions &opt = ctx_->options();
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

void EmulatorServer::stop() {
  stop_.store(true);
  if (acceptor_.joinable()) {
    acceptor_.join();
  }
  if (warmer_.joinable()) {
    warmer_.join();
  }
  std::vector<std::unique_ptr<Connection>> all;
  {
    std::lock_guard lock(connectionsMutex_);
    all.swap(connections_);
  }
  for (auto &c : all) {
    c->stop();
  }
  listener_.reset();
}

void EmulatorServer::acceptLoop() {
  while (!stop_.load()) {
    pollfd pfd{listener_.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 100);
    {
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
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int sndbuf = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    char host[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    auto c = std::make_unique<Connection>(*ctx_, UniqueFd(fd), nextId_++,
                                          std::string(host) + ":" + std::to_string(ntohs(peer.sin_port)));
    c->start();
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back(std::move(c));
  }
}

} // namespace emu
