/*
 * Serves a small read-only setup page over HTTP from one background thread. start() binds the
 * listener and launches run(), which polls the listener and all clients together, collects each
 * request header and answers it through webSetupReply. A connection gets at most one reply and is
 * then dropped. The client list belongs to that thread alone, and stop() signals it through stop_
 * and joins it before releasing the listener.
 */
#include "web_setup_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "emu_log.h"
#include "request_reader.h"

namespace emu {

namespace {

// Content-Length gives the full body size even when the body is left out, so a HEAD reply has the
// same header as the matching GET.
std::string httpReply(const std::string &status, const std::string &body, bool withBody) {
  std::string head = "HTTP/1.1 " + status +
                     "\r\nServer: dvr-emulator\r\nContent-Type: text/html; charset=utf-8\r\n"
                     "Content-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return withBody ? head + body : head;
}

// The path goes into the HTML unescaped, so it must be plain text; webSetupReply passes one of its
// own two fixed targets without the query.
std::string setupPage(const std::string &path, const EmulatorOptions &o) {
  const std::string rows = "<tr><th>Channels</th><td>" + std::to_string(o.channels) + "</td></tr>" +
                           "<tr><th>Device type</th><td>" + std::to_string(o.deviceType) +
                           "</td></tr>" + "<tr><th>Web port</th><td>" + std::to_string(o.webPort) +
                           "</td></tr>" + "<tr><th>Video</th><td>" + std::to_string(o.width) + "x" +
                           std::to_string(o.height) + " at " + std::to_string(o.fps) +
                           " fps</td></tr>";
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>DVR Web Setup</title>"
         "<style>body{margin:0;font-family:sans-serif;background:#f4f6f8}"
         "header{background:#1f6feb;color:#fff;padding:18px 24px;font-size:22px}"
         "main{padding:18px 24px}table{border-collapse:collapse}"
         "th,td{text-align:left;padding:6px 16px;border-bottom:1px solid #ccd}</style></head>"
         "<body><header id=\"title\">DVR Web Setup</header><main>"
         "<p id=\"page\">" +
         path + "</p><table>" + rows +
         "</table><p>This page is served by dvr-emulator; it changes nothing.</p></main></body>"
         "</html>\n";
}

} // namespace

std::string webSetupReply(const std::string &method, const std::string &target,
                          const EmulatorOptions &o) {
  if (method != "GET" && method != "HEAD")
    return httpReply("405 Method Not Allowed", "<html><body>405</body></html>\n", true);
  const bool head = method == "HEAD";
  // The whole target is compared, query included: /index.html alone gets a 404, while
  // /index.html?client gets a page showing /index.html.
  if (target == "/index.html?client" || target == "/cgi-bin/websetup.cgi") {
    const std::string path = target.substr(0, target.find('?'));
    return httpReply("200 OK", setupPage(path, o), !head);
  }
  return httpReply("404 Not Found", "<html><body>404 Not Found</body></html>\n", !head);
}

WebSetupServer::~WebSetupServer() { stop(); }

bool WebSetupServer::start(std::string &error) {
  listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int one = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(options_.webPort));
  // The steps run in this order and the first failure ends the chain, so nothing listens on a
  // socket that could not be bound.
  if (!listener_.valid() ||
      ::inet_pton(AF_INET, options_.listenAddress.c_str(), &a.sin_addr) != 1 ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      ::listen(listener_.get(), 16) != 0) {
    error = "cannot listen on " + options_.listenAddress + ":" + std::to_string(options_.webPort) +
            ": " + std::strerror(errno);
    listener_.reset();
    return false;
  }
  socklen_t len = sizeof a;
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&a), &len);
  port_ = ntohs(a.sin_port);
  // With web port 0 the kernel chooses one; storing it makes the page show the real port. This
  // must precede the thread, which reads options_ without a lock.
  options_.webPort = port_;
  thread_ = std::thread([this] { run(); });
  return true;
}

// Can run twice, as when the destructor follows an explicit call: the thread is no longer joinable
// then. The listener is released after the join because run() still polls it until then.
void WebSetupServer::stop() {
  stop_.store(true);
  if (thread_.joinable())
    thread_.join();
  listener_.reset();
}

namespace {

struct Client {
  UniqueFd fd;
  std::string request;
  // Fixed when the connection is accepted; arriving bytes do not extend it.
  std::chrono::steady_clock::time_point deadline;
};

// Client sockets are non-blocking, so each round waits up to a second for room and continues after
// a partial send. A failure just ends the sending, since the caller drops the client next anyway.
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void sendAll(int fd, const std::string &bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 1000) <= 0)
      return;
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += static_cast<size_t>(n);
  }
}

} // namespace

void WebSetupServer::run() {
  std::vector<Client> clients;
  while (!stop_.load()) {
    // Entry 0 is the listener and entry i + 1 is client i. That pairing holds only while clients
    // stays unchanged, so new connections are added after the loop. The 100 ms limit lets the
    // thread see stop_ and expired deadlines without traffic.
    std::vector<pollfd> fds{{listener_.get(), POLLIN, 0}};
    for (const Client &c : clients)
      fds.push_back({c.fd.get(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), 100);
    const auto now = std::chrono::steady_clock::now();

    // Requests first: each client is answered (or dropped) once its header is complete.
    std::vector<Client> kept;
    for (size_t i = 0; i < clients.size(); ++i) {
      Client &c = clients[i];
      bool done = false;
      // Hang-ups and errors count as well as data: recv then returns 0 or less and the client is
      // dropped.
      if (fds[i + 1].revents != 0) {
        char buf[2048];
        const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
        if (n <= 0) {
          done = true;
        } else {
          c.request.append(buf, static_cast<size_t>(n));
        }
      }
      // Searches everything collected so far, because a header may arrive in several pieces. The
      // parser gets the text before the empty line, and anything after it is ignored.
      const auto end = c.request.find("\r\n\r\n");
      if (!done && end != std::string::npos) {
        Request r;
        std::string why;
        if (parseRequestHeader(c.request.substr(0, end), r, why)) {
          logLine("web: " + r.method + " " + r.uri);
          sendAll(c.fd.get(), webSetupReply(r.method, r.uri, options_));
        } else {
          logLine("web: malformed request (" + why + "); closing");
          sendAll(c.fd.get(), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
        }
        done = true;
      } else if (!done && c.request.size() > kMaxRequest) {
        // Reached only without a complete header, so a header whose end has arrived is still
        // answered, even when the collected bytes exceed the limit.
        logLine("web: request header over " + std::to_string(kMaxRequest) + " bytes; closing");
        done = true;
      } else if (!done && now > c.deadline) {
        done = true; // a connection opened in advance and never used
      }
      if (!done)
        kept.push_back(std::move(c));
    }
    // Replacing the list destroys the finished clients along with their descriptors; those kept
    // were moved out before.
    clients = std::move(kept);

    if (fds[0].revents & POLLIN) {
      UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (fd.valid()) {
        // The refused connection gets no HTTP reply; its descriptor is released at the end of this
        // block.
        if (clients.size() >= static_cast<size_t>(kMaxClients)) {
          logLine("web: too many open connections; refusing one");
        } else {
          clients.push_back({std::move(fd), {}, now + std::chrono::seconds(10)});
        }
      }
    }
  }
}

} // namespace emu
