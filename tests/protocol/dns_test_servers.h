#pragma once

// Real servers for the DNS and redirector tests: Debian's dnsmasq on an ephemeral loopback UDP
// port, and a guard that restores the process-wide settings.

#include "protocol/dns_util.h"
#include "protocol/settings.h"
#include "protocol/socket_util.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dvr::test {

// Writes DNS messages byte by byte for the reader tests and the scripted servers.
struct DnsBytes {
  std::vector<uint8_t> bytes;

  DnsBytes &u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  DnsBytes &u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
  DnsBytes &u32(uint32_t v) {
    return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v));
  }
  DnsBytes &raw(std::initializer_list<uint8_t> v) {
    bytes.insert(bytes.end(), v.begin(), v.end());
    return *this;
  }
  // A name in label form, written out without compression.
  DnsBytes &name(const std::string &dotted) {
    size_t start = 0;
    while (!dotted.empty() && start <= dotted.size()) {
      size_t dot = dotted.find('.', start);
      if (dot == std::string::npos)
        dot = dotted.size();
      u8(static_cast<uint8_t>(dot - start));
      bytes.insert(bytes.end(), dotted.begin() + static_cast<long>(start),
                   dotted.begin() + static_cast<long>(dot));
      start = dot + 1;
    }
    return u8(0);
  }
  DnsBytes &pointer(uint16_t offset) { return u16(static_cast<uint16_t>(0xC000 | offset)); }
  DnsBytes &header(uint16_t id, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns,
                   uint16_t ar) {
    return u16(id).u16(flags).u16(qd).u16(an).u16(ns).u16(ar);
  }
  // Fixed part of a record (after its owner name) of class IN.
  DnsBytes &fixed(uint16_t type, uint16_t rdlength, uint32_t ttl = 60) {
    return u16(type).u16(1).u32(ttl).u16(rdlength);
  }
  // An A record owned by the name at `owner`.
  DnsBytes &aRecord(uint16_t owner, const std::string &dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted.c_str(), &a);
    const auto *p = reinterpret_cast<const uint8_t *>(&a.s_addr);
    pointer(owner).fixed(kDnsTypeA, 4);
    return raw({p[0], p[1], p[2], p[3]});
  }
  size_t size() const { return bytes.size(); }
  const uint8_t *data() const { return bytes.data(); }
};

// The start of an answer to `query`: its header with QR and RA set and the given counts, and its
// question.
inline DnsBytes replyHead(const uint8_t *query, size_t queryLength, uint16_t an, uint16_t ns = 0,
                          uint16_t ar = 0) {
  DnsBytes r;
  r.bytes.assign(query, query + queryLength);
  r.bytes[2] |= 0x80;
  r.bytes[3] |= 0x80;
  const uint16_t counts[3] = {an, ns, ar};
  for (int i = 0; i < 3; ++i) {
    r.bytes[6 + 2 * i] = static_cast<uint8_t>(counts[i] >> 8);
    r.bytes[7 + 2 * i] = static_cast<uint8_t>(counts[i]);
  }
  return r;
}

inline uint32_t ipv4(const char *dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

// Puts back the settings a test found when it ends.
class SettingsGuard {
public:
  SettingsGuard() : m_saved(settings()) {}
  ~SettingsGuard() { setSettings(m_saved); }
  SettingsGuard(const SettingsGuard &) = delete;
  SettingsGuard &operator=(const SettingsGuard &) = delete;

private:
  Settings m_saved;
};

inline uint16_t freeLoopbackUdpPort() {
  UniqueFd s(::socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
    return 0;
  socklen_t len = sizeof a;
  ::getsockname(s.get(), reinterpret_cast<sockaddr *>(&a), &len);
  return ntohs(a.sin_port);
}

// dnsmasq answering only from its command-line records (no upstream, no hosts file), on
// 127.0.0.1 and a free port. `records` are options such as "--host-record=a.test,192.0.2.1";
// `probeName` must be one of the names they define: the server counts as up once it answers it.
class Dnsmasq {
public:
  Dnsmasq(std::vector<std::string> records, const std::string &probeName) {
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
      m_port = freeLoopbackUdpPort();
      start(records);
      if (!waitUntilAnswering(probeName))
        stop();
    }
  }
  ~Dnsmasq() { stop(); }
  Dnsmasq(const Dnsmasq &) = delete;
  Dnsmasq &operator=(const Dnsmasq &) = delete;

  bool running() const { return m_pid > 0; }
  uint16_t port() const { return m_port; }
  HostPort server() const { return HostPort{"127.0.0.1", m_port}; }

private:
  void start(const std::vector<std::string> &records) {
    std::vector<std::string> args = {"/usr/sbin/dnsmasq",
                                     "--port=" + std::to_string(m_port),
                                     "--no-daemon",
                                     "--no-resolv",
                                     "--no-hosts",
                                     "--bind-interfaces",
                                     "--listen-address=127.0.0.1",
                                     "--conf-file=/dev/null",
                                     "--pid-file",
                                     "--log-facility=/dev/null"};
    args.insert(args.end(), records.begin(), records.end());
    std::vector<char *> argv;
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
      m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
  }

  bool waitUntilAnswering(const std::string &name) {
    if (m_pid <= 0)
      return false;
    UniqueFd s(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t query[kDnsMaxQuery];
    const int length = buildDnsQuery(query, sizeof query, 0x5151, name.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1; // exited: the port was taken or an option refused
        return false;
      }
      ::sendto(s.get(), query, static_cast<size_t>(length), 0,
               reinterpret_cast<const sockaddr *>(&to), sizeof to);
      if (waitReadable(s.get(), 50) == 1) {
        uint8_t reply[512];
        if (::recv(s.get(), reply, sizeof reply, 0) > 0)
          return true;
      }
    }
    return false;
  }

  void stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
  }

  pid_t m_pid = -1;
  uint16_t m_port = 0;
};

} // namespace dvr::test
