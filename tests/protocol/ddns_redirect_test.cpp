// The redirector exchange against a small HTTP responder on a loopback port.

#include "protocol/ddns_redirect.h"
#include "protocol/dns_test_servers.h"
#include "protocol/dvr_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace dvr {
namespace {

// Accepts connections on 127.0.0.1 and answers each request as its mode says.
class HttpResponder {
public:
  enum class Mode {
    Reply,  // send the reply text once the request's blank line has arrived
    Silent, // read the request and say nothing until the client goes
    Close,  // read the request and close without a word
  };

  // The port is left at 0 for the system to choose, which lets tests run side by side, and
  // getsockname then reads the choice back. The thread starts last, when the socket listens and
  // m_port is set, so run() never sees either half done.
  HttpResponder(Mode mode, std::string reply) : m_mode(mode), m_reply(std::move(reply)) {
    m_listen.reset(::socket(AF_INET, SOCK_STREAM, 0));
    const int one = 1;
    setsockopt(m_listen.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen.get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_listen.get(), 4);
    socklen_t len = sizeof a;
    ::getsockname(m_listen.get(), reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  // The flag has to be set before the join, because run() ends only when it sees it. The waits
  // inside last 50 ms at most, so the join follows soon after.
  ~HttpResponder() {
    m_stop = true;
    m_thread.join();
  }
  HttpResponder(const HttpResponder &) = delete;
  HttpResponder &operator=(const HttpResponder &) = delete;

  uint16_t port() const { return m_port; }
  int connections() const { return m_connections; }
  // Returns a copy made under the lock, since the responder's thread may still be adding to the
  // text.
  std::string request() {
    std::lock_guard lock(m_mutex);
    return m_request;
  }

private:
  void run() {
    while (!m_stop) {
      // A short wait instead of a blocking accept, so that m_stop is looked at again even when no
      // client comes.
      if (waitReadable(m_listen.get(), 50) != 1)
        continue;
      UniqueFd peer(::accept(m_listen.get(), nullptr, nullptr));
      if (!peer.valid())
        continue;
      // Counted before anything is read, so a client that connects and sends nothing counts too.
      // Clients are served one after the other on this single thread.
      ++m_connections;
      serve(peer.get());
    }
  }

  void serve(int fd) {
    std::string request;
    char buf[1024];
    // The request may arrive in pieces, so they are collected until the blank line that ends its
    // headers.
    while (!m_stop && request.find("\r\n\r\n") == std::string::npos) {
      if (waitReadable(fd, 50) != 1)
        continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0)
        break;
      request.append(buf, static_cast<size_t>(n));
      // The text is published after each piece and before any reply goes out. A client that has
      // received the reply can therefore count on request() being complete.
      std::lock_guard lock(m_mutex);
      m_request = request;
    }
    if (m_mode == Mode::Reply) {
      ::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
    }
    if (m_mode == Mode::Silent) {
      // Keeps the connection open without answering, until the client closes it or the responder
      // is destroyed.
      while (!m_stop) {
        if (waitReadable(fd, 50) == 1 && ::recv(fd, buf, sizeof buf, 0) <= 0)
          break;
      }
    }
  }

  Mode m_mode;
  std::string m_reply;
  UniqueFd m_listen;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  // Guards m_request only; the flag and the counter above are atomic because both threads use
  // them.
  std::mutex m_mutex;
  std::string m_request;
  std::thread m_thread;
};

// Mixed case on purpose: the Host line must repeat the spelling as typed, while the address to
// connect to is passed separately.
const std::string kTyped = "Ddns.Orvana.Net";
const std::string kRequest = "GET / HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0\r\n"
                             "Host: Ddns.Orvana.Net\r\n\r\n";

// Each header passed in must end with its own line break, because Content-Type follows directly.
std::string redirectPage(const std::string &body,
                         const std::string &headers = "Server: ddns\r\nLocation: /r\r\n") {
  return "HTTP/1.1 302 Found\r\n" + headers + "Content-Type: text/html\r\n\r\n" + body;
}

class DdnsRedirectTest : public ::testing::Test {
protected:
  void usePort(uint16_t port) {
    Settings s = settings();
    s.ddnsRedirectorPort.port = port;
    setSettings(s);
  }
  // Runs one exchange with the log lines collected in m_log and puts the previous sink back
  // afterwards, as the temporary one points into this fixture. m_host gets a marker text to show
  // whether it was written. m_lastErrno is not reset, so a test can set it beforehand.
  int ask(const std::string &lowerAddr, const std::string &typed = kTyped) {
    m_host = "before";
    const auto previous = setLogSink([this](const std::string &line) {
      std::lock_guard lock(m_logMutex);
      m_log.push_back(line);
    });
    const int result = requestDdnsRedirect(lowerAddr, typed, m_sendBuffer, m_lastErrno, m_host);
    setLogSink(previous);
    return result;
  }
  bool logged(const std::string &text) {
    std::lock_guard lock(m_logMutex);
    for (const auto &line : m_log) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  test::SettingsGuard m_settings;
  uint8_t m_sendBuffer[kDdnsSendBuffer]{};
  std::atomic<int32_t> m_lastErrno{0};
  std::string m_host;
  std::mutex m_logMutex;
  std::vector<std::string> m_log;
};

// The buffer is read back as a C string, which works because a zero follows the 79 bytes of text:
// 64 fixed ones and the 15 of the host.
TEST_F(DdnsRedirectTest, LinkHostReplacesTheAddress) {
  const std::string reply =
      redirectPage("<a HREF=\"http://203.0.113.5:8080/cgi-bin/view.cgi\">recorder</a>");
  HttpResponder responder(HttpResponder::Mode::Reply, reply);
  usePort(responder.port());
  EXPECT_EQ(ask("127.0.0.1"), 0);
  EXPECT_EQ(m_host, "203.0.113.5");
  EXPECT_EQ(responder.request(), kRequest);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(m_sendBuffer)), kRequest);
  EXPECT_TRUE(logged("\n[0]" + kRequest));
  EXPECT_TRUE(logged("recv_size: " + std::to_string(reply.size()) + ", HTTP/1.1 302"));
  EXPECT_EQ(m_lastErrno.load(), 0);
}

struct ReplyCase {
  const char *what;
  std::string reply;
  int result;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base.
class DdnsReplyTest : public DdnsRedirectTest, public ::testing::WithParamInterface<ReplyCase> {};

// The request goes out in full for each row, so the failure comes from the page alone. The
// session's error value stays 0 even so.
TEST_P(DdnsReplyTest, FailuresLeaveTheAddressAlone) {
  const ReplyCase &c = GetParam();
  HttpResponder responder(HttpResponder::Mode::Reply, c.reply);
  usePort(responder.port());
  EXPECT_EQ(ask("127.0.0.1"), c.result) << c.what;
  EXPECT_EQ(m_host, "before") << c.what;
  EXPECT_EQ(responder.request(), kRequest) << c.what;
  EXPECT_EQ(m_lastErrno.load(), 0) << c.what;
}

// Only the page with DVR_Error= gives -2, although it also has a link that could be used. The
// others give -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DdnsReplyTest,
    ::testing::Values(
        ReplyCase{"DVR_Error= with a link",
                  redirectPage("DVR_Error=NotRegistered <a HREF=\"http://203.0.113.5:8080/\">"),
                  -2},
        ReplyCase{"no Location header",
                  redirectPage("<a HREF=\"http://203.0.113.5:8080/\">", "Server: ddns\r\n"), -1},
        ReplyCase{"no Server header",
                  redirectPage("<a HREF=\"http://203.0.113.5:8080/\">", "Location: /r\r\n"), -1},
        ReplyCase{"host over 259 characters",
                  redirectPage("<a HREF=\"http://" + std::string(300, 'h') + ":8080/\">"), -1},
        ReplyCase{"no link", redirectPage("<p>moved</p>"), -1}));

TEST_F(DdnsRedirectTest, PeerThatClosesWithoutAReplyFails) {
  HttpResponder responder(HttpResponder::Mode::Close, "");
  usePort(responder.port());
  EXPECT_EQ(ask("127.0.0.1"), -1);
  EXPECT_TRUE(logged("recv_size: 0, "));
  EXPECT_EQ(m_host, "before");
}

// 64 fixed bytes, 196 of host and the closing zero are 261, one more than the buffer takes. The
// request has to be refused whole, as a cut one would name another host.
TEST_F(DdnsRedirectTest, RequestThatWouldNotFitIsNotSent) {
  HttpResponder responder(HttpResponder::Mode::Reply,
                          redirectPage("<a HREF=\"http://203.0.113.5:8080/\">"));
  usePort(responder.port());
  EXPECT_EQ(ask("127.0.0.1", std::string(196, 'a')), -1);
  EXPECT_EQ(responder.request(), "");
  EXPECT_EQ(ask(std::string(260, 'a')), -1); // the redirector's own name does not fit either
  EXPECT_EQ(ask(""), -1);
  EXPECT_EQ(responder.request(), "");
}

TEST_F(DdnsRedirectTest, NoRedirectorListeningFails) {
  uint16_t port = 0;
  {
    // A port that was just free: nothing listens there now.
    HttpResponder gone(HttpResponder::Mode::Close, "");
    // Kept for use after the block, where the responder and its listening socket are gone.
    port = gone.port();
  }
  usePort(port);
  EXPECT_EQ(ask("127.0.0.1"), -1);
  EXPECT_EQ(m_host, "before");
}

// An error value set before the call stands for a session that has already failed. It is enough to
// keep the request from being sent, though a responder is ready.
TEST_F(DdnsRedirectTest, FailedSessionSendsNothing) {
  HttpResponder responder(HttpResponder::Mode::Reply,
                          redirectPage("<a HREF=\"http://203.0.113.5:8080/\">"));
  usePort(responder.port());
  m_lastErrno = -2;
  EXPECT_EQ(ask("127.0.0.1"), -1);
  EXPECT_TRUE(logged("\nreq_tarvo_ddns - failed: 0"));
  EXPECT_EQ(responder.request(), "");
}

// Both DNS server settings point at the local dnsmasq, so the lookups are answered from its one
// host record.
TEST_F(DdnsRedirectTest, RedirectorNameResolvedThroughDns) {
  test::Dnsmasq dns({"--host-record=ddns.orvana.test,127.0.0.1"}, "ddns.orvana.test");
  ASSERT_TRUE(dns.running());
  HttpResponder responder(HttpResponder::Mode::Reply,
                          redirectPage("<a HREF=\"http://203.0.113.5:8080/\">"));
  Settings s = settings();
  s.ddnsSuffix = ".orvana.test";
  s.ddnsDnsServer = dns.server();
  s.publicDnsServer = dns.server();
  s.ddnsRedirectorPort.port = responder.port();
  setSettings(s);
  ::testing::internal::CaptureStdout(); // the lookup's summary
  EXPECT_EQ(ask("ddns.orvana.test"), 0);
  EXPECT_EQ(m_host, "203.0.113.5");
  // An unknown name fails at the lookup, before any connection, which is why the responder has
  // counted just one in the end.
  EXPECT_EQ(ask("nosuch.orvana.test"), -1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(logged("Network access not available... 2"));
  EXPECT_EQ(responder.connections(), 1);
}

// The one slow test: the redirector takes the request and never answers.
TEST_F(DdnsRedirectTest, NoReplyWithinThreeSecondsFails) {
  // The client's own time limit has to end this exchange, since the responder keeps the connection
  // open.
  HttpResponder responder(HttpResponder::Mode::Silent, "");
  usePort(responder.port());
  EXPECT_EQ(ask("127.0.0.1"), -1);
  EXPECT_EQ(responder.request(), kRequest);
  EXPECT_EQ(m_host, "before");
  // Running out of time is reported through the result only and does not mark the session as
  // failed.
  EXPECT_EQ(m_lastErrno.load(), 0);
}

} // namespace
} // namespace dvr
