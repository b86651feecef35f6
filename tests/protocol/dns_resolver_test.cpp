// ngethostbyname against real servers on loopback: dnsmasq for real answers, a scripted UDP
// server for the datagrams dnsmasq never sends (wrong ID, wrong question, another port).

#include "protocol/dns_test_servers.h"
#include "protocol/dns_util.h"
#include "protocol/dvr_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace dvr {
namespace {

using test::DnsBytes;
using test::Dnsmasq;
using test::ipv4;

// Two real resolvers: the public one knows cam.orvana.test as 192.0.2.11, the maker's as
// 192.0.2.22, so the address tells which one was asked.
class DnsResolverTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_public = std::make_unique<Dnsmasq>(
        std::vector<std::string>{"--host-record=dvr1.example.test,192.0.2.10",
                                 "--cname=alias.example.test,dvr1.example.test",
                                 "--host-record=cam.orvana.test,192.0.2.11"},
        "dvr1.example.test");
    s_maker = std::make_unique<Dnsmasq>(
        std::vector<std::string>{"--host-record=cam.orvana.test,192.0.2.22"}, "cam.orvana.test");
  }
  static void TearDownTestSuite() {
    s_public.reset();
    s_maker.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(s_public->running() && s_maker->running()) << "dnsmasq did not start";
    Settings s = settings();
    s.ddnsSuffix = ".orvana.test";
    s.publicDnsServer = s_public->server();
    s.ddnsDnsServer = s_maker->server();
    setSettings(s);
  }

  test::SettingsGuard m_settings;
  static std::unique_ptr<Dnsmasq> s_public;
  static std::unique_ptr<Dnsmasq> s_maker;
};

std::unique_ptr<Dnsmasq> DnsResolverTest::s_public;
std::unique_ptr<Dnsmasq> DnsResolverTest::s_maker;

TEST_F(DnsResolverTest, ARecord) {
  EXPECT_EQ(ngethostbyname("dvr1.example.test"), static_cast<int32_t>(ipv4("192.0.2.10")));
}

TEST_F(DnsResolverTest, CnameFollowedByARecordAndTheSummary) {
  ::testing::internal::CaptureStdout();
  const int32_t address = ngethostbyname("alias.example.test");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(address, static_cast<int32_t>(ipv4("192.0.2.10")));
  EXPECT_NE(out.find("\n 2 Answers."), std::string::npos) << out;
  EXPECT_NE(out.find("Name  :  alias.example.test has alias name : dvr1.example.test\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Name  :  dvr1.example.test has IPv4 address :  192.0.2.10\n"),
            std::string::npos)
      << out;
}

TEST_F(DnsResolverTest, SuffixPicksTheMakersServerWhateverTheCase) {
  EXPECT_EQ(ngethostbyname("cam.orvana.test"), static_cast<int32_t>(ipv4("192.0.2.22")));
  // Lower-cased for the choice, sent as typed: the server echoes the name in its answer.
  ::testing::internal::CaptureStdout();
  const int32_t address = ngethostbyname("CAM.Orvana.TEST");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(address, static_cast<int32_t>(ipv4("192.0.2.22")));
  EXPECT_NE(out.find("Name  :  CAM.Orvana.TEST has IPv4 address"), std::string::npos) << out;
  // Without the suffix the public resolver answers; the maker's knows no such name.
  EXPECT_EQ(ngethostbyname("dvr1.example.test"), static_cast<int32_t>(ipv4("192.0.2.10")));
}

TEST_F(DnsResolverTest, UnknownNameOrUnaskableNameFails) {
  EXPECT_EQ(ngethostbyname("nosuch.example.test"), -1);
  EXPECT_EQ(ngethostbyname("bad..name"), -1);
  EXPECT_EQ(ngethostbyname(""), -1);
  EXPECT_EQ(ngethostbyname(nullptr), -1);
}

// A UDP socket on loopback that the test drives by hand.
class UdpPeer {
public:
  UdpPeer() : m_sock(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_sock.get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(m_sock.get(), reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  uint16_t port() const { return m_port; }
  // Waits up to timeoutMs for one datagram; empty when none came.
  std::vector<uint8_t> receive(int timeoutMs, sockaddr_in &from) {
    if (waitReadable(m_sock.get(), timeoutMs) != 1)
      return {};
    std::vector<uint8_t> buf(1500);
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(m_sock.get(), buf.data(), buf.size(), 0,
                                 reinterpret_cast<sockaddr *>(&from), &len);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }
  void sendTo(const DnsBytes &m, const sockaddr_in &to) {
    ::sendto(m_sock.get(), m.data(), m.size(), 0, reinterpret_cast<const sockaddr *>(&to),
             sizeof to);
  }

private:
  UniqueFd m_sock;
  uint16_t m_port = 0;
};

// Points both DNS servers at a scripted peer that answers each query with `answer(query)`, a
// list of (sender, datagram) pairs sent in order.
class ScriptedDnsTest : public ::testing::Test {
protected:
  using Script =
      std::function<std::vector<std::pair<UdpPeer *, DnsBytes>>(const std::vector<uint8_t> &query)>;

  void SetUp() override {
    Settings s = settings();
    s.publicDnsServer = HostPort{"127.0.0.1", m_server.port()};
    s.ddnsDnsServer = HostPort{"127.0.0.1", m_server.port()};
    setSettings(s);
  }

  // Runs one lookup while the scripted server answers it. Returns the lookup's result.
  int32_t lookup(const char *name, const Script &script) {
    std::thread server([&] {
      sockaddr_in client{};
      std::vector<uint8_t> query = m_server.receive(3000, client);
      if (query.empty())
        return;
      std::lock_guard lock(m_mutex);
      m_queries.push_back(query);
      for (auto &[sender, datagram] : script(query))
        sender->sendTo(datagram, client);
    });
    const int32_t result = ngethostbyname(name);
    server.join();
    return result;
  }

  test::SettingsGuard m_settings;
  UdpPeer m_server;
  UdpPeer m_stranger;
  std::mutex m_mutex;
  std::vector<std::vector<uint8_t>> m_queries;
};

DnsBytes answer(const std::vector<uint8_t> &query, const char *address) {
  return test::replyHead(query.data(), query.size(), 1).aRecord(12, address);
}

TEST_F(ScriptedDnsTest, IgnoresForeignDatagramsAndTakesTheMatchingAnswer) {
  std::vector<std::string> logged;
  const auto previous = setLogSink([&](const std::string &line) { logged.push_back(line); });
  const int32_t result = lookup("Dvr.Example.Test", [&](const std::vector<uint8_t> &q) {
    std::vector<uint8_t> wrongId = q;
    wrongId[0] ^= 0x5A;
    std::vector<uint8_t> otherName = q;
    otherName[13] = 'X';
    return std::vector<std::pair<UdpPeer *, DnsBytes>>{
        {&m_stranger, answer(q, "192.0.2.1")},       // right answer, wrong port
        {&m_server, answer(wrongId, "192.0.2.2")},   // wrong ID
        {&m_server, answer(otherName, "192.0.2.3")}, // wrong question
        {&m_server, answer(q, "192.0.2.4")},
    };
  });
  setLogSink(previous);
  EXPECT_EQ(result, static_cast<int32_t>(ipv4("192.0.2.4")));
  int ignored = 0;
  for (const auto &line : logged)
    ignored += line.find("ignored") != std::string::npos;
  EXPECT_EQ(ignored, 3);

  // The query as sent: recursion desired, one question, the name as typed, type A, class IN.
  ASSERT_EQ(m_queries.size(), 1u);
  const std::vector<uint8_t> &q = m_queries[0];
  DnsBytes expected;
  expected.u16(static_cast<uint16_t>(q[0] << 8 | q[1])).u16(0x0100).u16(1).u16(0).u16(0).u16(0);
  expected.name("Dvr.Example.Test").u16(1).u16(1);
  EXPECT_EQ(q, expected.bytes);
}

TEST_F(ScriptedDnsTest, EachQueryHasItsOwnId) {
  for (int i = 0; i < 3; ++i) {
    lookup("dvr.example.test", [&](const std::vector<uint8_t> &q) {
      return std::vector<std::pair<UdpPeer *, DnsBytes>>{{&m_server, answer(q, "192.0.2.4")}};
    });
  }
  ASSERT_EQ(m_queries.size(), 3u);
  auto id = [](const std::vector<uint8_t> &q) { return q[0] << 8 | q[1]; };
  // Three equal random IDs happen once in 2^32 runs.
  EXPECT_FALSE(id(m_queries[0]) == id(m_queries[1]) && id(m_queries[1]) == id(m_queries[2]));
}

TEST_F(ScriptedDnsTest, AMalformedAnswerFailsTheLookup) {
  const int32_t tooMany = lookup("dvr.example.test", [&](const std::vector<uint8_t> &q) {
    DnsBytes m = test::replyHead(q.data(), q.size(), 21);
    for (int i = 0; i < 21; ++i)
      m.aRecord(12, "192.0.2.4");
    return std::vector<std::pair<UdpPeer *, DnsBytes>>{{&m_server, m}};
  });
  EXPECT_EQ(tooMany, -1);
  const int32_t cut = lookup("dvr.example.test", [&](const std::vector<uint8_t> &q) {
    DnsBytes m = answer(q, "192.0.2.4");
    for (int i = 0; i < 3; ++i) m.bytes.pop_back(); // cut inside the address
    return std::vector<std::pair<UdpPeer *, DnsBytes>>{{&m_server, m}};
  });
  EXPECT_EQ(cut, -1);
}

TEST(DnsDottedAddressTest, UsedAsItStandsWithoutAQuery) {
  test::SettingsGuard guard;
  UdpPeer server;
  Settings s = settings();
  s.publicDnsServer = HostPort{"127.0.0.1", server.port()};
  s.ddnsDnsServer = HostPort{"127.0.0.1", server.port()};
  setSettings(s);
  EXPECT_EQ(resolveIpv4("192.168.0.10"), static_cast<int32_t>(ipv4("192.168.0.10")));
  sockaddr_in from{};
  EXPECT_TRUE(server.receive(100, from).empty()) << "a query went out for a dotted address";
}

} // namespace
} // namespace dvr
