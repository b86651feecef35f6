// The emulator's web setup page: the two page paths a client asks for by device type, refusals
// of everything else, and connections opened in advance that must not hold up a real request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "emu_log.h"
#include "unique_fd.h"
#include "web_setup_server.h"

namespace {

// Starts the web setup server on a port chosen by the system and talks to it over plain sockets.
// Most tests send one request on a fresh connection, collect everything up to the server's close
// and search that text. The rest concern idle connections, an oversized header and a port already
// in use. An empty descriptor stands for a failed connect, and exchange turns it into a text that
// no status check accepts.
emu::UniqueFd connectTo(int port) {
  emu::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
    return {};
  return fd;
}

// Sends `request` and reads the reply until the server closes (5 s at most).
std::string exchange(int port, const std::string &request) {
  emu::UniqueFd fd = connectTo(port);
  if (!fd.valid())
    return "no connection";
  ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  pollfd p{fd.get(), POLLIN, 0};
  // The 5000 ms limit starts anew with each wait. A time-out, a close and an error all end the
  // loop, and what has arrived so far is returned.
  while (::poll(&p, 1, 5000) > 0) {
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0)
      break;
    reply.append(buf, static_cast<size_t>(n));
  }
  return reply;
}

// Gives each test its own running server, so no state carries over. Port 0 lets the system choose,
// and port() tells the tests where to connect.
class WebSetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    emu::setLogQuiet(true);
    emu::EmulatorOptions o;
    o.webPort = 0;
    o.channels = 4;
    o.deviceType = 200;
    server = std::make_unique<emu::WebSetupServer>(o);
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
    ASSERT_GT(server->port(), 0);
  }
  std::unique_ptr<emu::WebSetupServer> server;
};

struct PageCase {
  std::string request;
  std::string status;
  std::string bodyText; // empty: no body expected
};

TEST_F(WebSetupTest, AnswersTheTwoSetupPagesAndRefusesTheRest) {
  const PageCase cases[] = {
      {"GET /index.html?client HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "/index.html"},
      {"GET /cgi-bin/websetup.cgi HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK",
       "/cgi-bin/websetup.cgi"},
      {"GET /index.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "404"},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "404"},
      {"POST /cgi-bin/websetup.cgi HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed", "405"},
      {"HEAD /index.html?client HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", ""},
      {"NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
  };
  for (const PageCase &c : cases) {
    SCOPED_TRACE(c.request);
    const std::string reply = exchange(server->port(), c.request);
    // Searching from position 0 makes this a prefix test, and the added line end makes the status
    // line match in full.
    ASSERT_EQ(reply.rfind(c.status + "\r\n", 0), 0u) << reply;
    const auto end = reply.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    // The body starts after the four bytes of the blank line and runs to the close of the
    // connection.
    const std::string body = reply.substr(end + 4);
    if (c.bodyText.empty()) {
      EXPECT_TRUE(body.empty()) << body;
    } else {
      EXPECT_NE(body.find(c.bodyText), std::string::npos) << body;
      // The announced length is compared with the bytes that really arrived, so a cut or overlong
      // body fails.
      EXPECT_NE(reply.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
                std::string::npos);
    }
  }
}

TEST_F(WebSetupTest, SetupPageNamesTheRecorder) {
  const std::string reply = exchange(server->port(), "GET /cgi-bin/websetup.cgi HTTP/1.1\r\n\r\n");
  EXPECT_NE(reply.find("<title>DVR Web Setup</title>"), std::string::npos);
  EXPECT_NE(reply.find("<th>Channels</th><td>4</td>"), std::string::npos);
  EXPECT_NE(reply.find("<th>Device type</th><td>200</td>"), std::string::npos);
  // The port the server picked, as the login reply would report it.
  EXPECT_NE(reply.find("<th>Web port</th><td>" + std::to_string(server->port()) + "</td>"),
            std::string::npos);
}

TEST_F(WebSetupTest, IdleConnectionsDoNotHoldUpARequest) {
  // Browsers open connections ahead of need; a server that waited on them would answer late.
  emu::UniqueFd idle1 = connectTo(server->port());
  emu::UniqueFd idle2 = connectTo(server->port());
  // Both descriptors stay open to the end of the test, so the request below is made while two
  // earlier connections have sent nothing.
  ASSERT_TRUE(idle1.valid() && idle2.valid());
  const std::string reply = exchange(server->port(), "GET /index.html?client HTTP/1.1\r\n\r\n");
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
}

TEST_F(WebSetupTest, OversizedRequestHeaderIsDropped) {
  const std::string huge =
      "GET /index.html?client HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n";
  // How the server refuses is left open: an error reply, an empty one or a closed connection all
  // pass, as long as it does not answer 200 OK.
  EXPECT_EQ(exchange(server->port(), huge).find("200 OK"), std::string::npos);
}

TEST(WebSetupPage, BusyPortIsReportedNotFatal) {
  emu::setLogQuiet(true);
  emu::EmulatorOptions o;
  o.webPort = 0;
  emu::WebSetupServer first(o);
  std::string error;
  ASSERT_TRUE(first.start(error)) << error;
  // The first server stays alive until the end of the test, so its port is still taken when the
  // second one tries it.
  o.webPort = first.port();
  emu::WebSetupServer second(o);
  // A busy port makes start return false and fill in the error text.
  EXPECT_FALSE(second.start(error));
  EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

} // namespace
