/*
 * Answers HTTP requests one connection at a time on a background thread. start opens the listening
 * socket and launches that thread; its loop accepts a connection, reads the request header, has
 * ddnsReply build the answer and sends it. stop raises an atomic flag and waits for the loop to
 * notice it. The flag is not cleared again, so one object serves for a single run.
 */
#include "ddns_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "emu_log.h"
#include "request_reader.h"

namespace emu {

std::string ddnsReply(const std::string &host, const EmulatorOptions &o) {
  std::string lower = host;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A request with an empty Host value counts as unknown. Both sides are lowercased before
  // comparing, so a Host of "DVR1" matches an unknown name given as "dvr1".
  const bool unknown =
      host.empty() || std::any_of(o.ddnsUnknownNames.begin(), o.ddnsUnknownNames.end(),
                                  [&](std::string n) {
                                    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) {
                                      return static_cast<char>(std::tolower(c));
                                    });
                                    return n == lower;
                                  });
  std::string body;
  std::string head;
  if (unknown) {
    body = "<html><body>DVR_Error=NotRegistered</body></html>\r\n";
    head = "HTTP/1.1 200 OK\r\nLocation: /error\r\n";
  } else {
    const std::string link = "http://" + o.ddnsTarget + ":" + std::to_string(o.ddnsTargetPort) + "/";
    body = "<html><body><a HREF=\"" + link + "\">" + host + "</a></body></html>\r\n";
    head = "HTTP/1.1 302 Found\r\nLocation: " + link + "\r\n";
  }
  // Content-Length needs the finished body, so these headers are added after the branch, for both
  // kinds of reply.
  head += "Server: dvr-emulator\r\nContent-Type: text/html\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return head + body;
}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined first.
DdnsResponder::~DdnsResponder() { stop(); }

bool DdnsResponder::start(std::string &error) {
  listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int one = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(options_.port));
  if (::inet_pton(AF_INET, options_.listenAddress.c_str(), &a.sin_addr) != 1 ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      ::listen(listener_.get(), 16) != 0) {
    error = "cannot listen on " + options_.listenAddress + ":" + std::to_string(options_.port) +
            ": " + std::strerror(errno);
    return false;
  }
  // With port 0 the kernel picks the port, so the real one is read back, before the thread starts.
  socklen_t len = sizeof a;
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
  return true;
}

void DdnsResponder::stop() {
  stop_.store(true);
  if (thread_.joinable()) {
    thread_.join();
  }
}

void DdnsResponder::run() {
  while (!stop_.load()) {
    // The 100 ms timeout lets an idle loop look at the stop flag again; a blocking accept would
    // keep stop waiting for the next client.
    pollfd pfd{listener_.get(), POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) {
      continue;
    }
    UniqueFd c(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (c.valid()) {
      serve(c.get());
    }
  }
}

void DdnsResponder::serve(int fd) {
  std::string text;
  char buf[2048];
  // One deadline covers the whole header, so a client sending single bytes cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (text.find("\r\n\r\n") == std::string::npos && text.size() < 8192) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd pfd{fd, POLLIN, 0};
    // The remaining time is checked first because a negative timeout makes poll wait without
    // limit.
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
      logLine("ddns: request incomplete after 3 s; closing");
      return;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      return;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  Request r;
  std::string why;
  if (!parseRequestHeader(text.substr(0, text.find("\r\n\r\n")), r, why) || r.method != "GET") {
    logLine("ddns: not a GET request; closing");
    return;
  }
  const std::string host = r.header("Host") ? *r.header("Host") : std::string();
  const std::string reply = ddnsReply(host, options_);
  logLine("ddns: " + host + (reply.find("DVR_Error=") != std::string::npos ? " -> DVR_Error"
                                                                          : " -> " + options_.ddnsTarget));
  size_t sent = 0;
  while (sent < reply.size()) {
    // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of SIGPIPE.
    const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    sent += static_cast<size_t>(n);
  }
}

} // namespace emu
