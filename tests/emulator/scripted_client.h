#pragma once

// A scripted client of the recorder protocol for the emulator's tests, written from the wire
// description alone (it shares no code with the client under src/ nor with the emulator's
// request handling). Blocking socket on loopback, every wait bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace emutest {

using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

inline uint32_t rdLe32(const uint8_t *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t rdBe16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t rdBe32(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

struct Reply {
  std::string header; // up to and including the blank line
  Bytes body;
  bool ok = false;
  double arrival = 0; // seconds since the client was created (replies read by readMedia)
  std::string headerValue(const std::string &name) const {
    const std::string key = "\r\n" + name + ": ";
    const size_t at = header.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return header.substr(from, header.find("\r\n", from) - from);
  }
};

struct Interleaved {
  uint8_t channel = 0;
  Bytes payload;
  double arrival = 0; // seconds since the client was created
};

class ScriptedClient {
public:
  explicit ScriptedClient(int port) : start_(SteadyClock::now()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~ScriptedClient() { ::close(fd_); }
  ScriptedClient(const ScriptedClient &) = delete;
  ScriptedClient &operator=(const ScriptedClient &) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  uint32_t cseq = 0;
  std::string address = "127.0.0.1";
  int port = 0;
  std::string session;        // as the SETUP reply gave it, e.g. "12345678;timeout=60"
  int32_t sessionNumber = 0;
  std::string mode = "Live";
  int channel = 0;
  uint8_t version = 8;
  std::vector<Interleaved> media; // items read while waiting for replies or by readMedia
  std::string sdp;                // the description the handshake got
  double now() const { return std::chrono::duration<double>(SteadyClock::now() - start_).count(); }

  void sendRaw(const std::string &s) { sendRaw(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }
  void sendRaw(const uint8_t *p, size_t n) {
    size_t sent = 0;
    while (sent < n) {
      const ssize_t k = ::send(fd_, p + sent, n - sent, MSG_NOSIGNAL);
      if (k <= 0) return;
      sent += static_cast<size_t>(k);
    }
  }

  // Sends header lines (CSeq added after the request line) and a body; reads the reply.
  Reply request(const std::string &line, const std::vector<std::string> &headers,
                const Bytes &body = {}, bool addCSeq = true) {
    std::string text = line + "\r\n";
    if (addCSeq) text += "CSeq: " + std::to_string(++cseq) + "\r\n";
    for (const auto &h : headers) text += h + "\r\n";
    text += "\r\n";
    Bytes all(text.begin(), text.end());
    all.insert(all.end(), body.begin(), body.end());
    sendRaw(all.data(), all.size());
    return readReply();
  }

  std::string url() const {
    return "rtsp://" + address + "/" + mode + "/Channel=" + std::to_string(channel);
  }
  Reply options() { return request("OPTIONS rtsp://" + address + " RTSP/1.0", {"User-Agent: scripted"}); }
  Reply describe() {
    return request("DESCRIBE " + url() + " RTSP/1.0", {"Accept: application/sdp", "User-Agent: scripted"});
  }
  Reply setup(const std::string &control = "video") {
    // Built by appending: GCC 12 warns falsely on a chain of + over a temporary here.
    std::string transport = "Transport: RTP/AVP/TCP;unicast;interleaved=";
    transport += control == "video" ? "0-1" : "2-3";
    Reply r = request("SETUP rtsp://" + address + ":" + std::to_string(port) + "/" + control +
                          " RTSP/1.0",
                      {transport, "User-Agent: scripted"});
    if (session.empty()) {
      session = r.headerValue("Session");
      sessionNumber = static_cast<int32_t>(std::atol(session.c_str()));
    }
    return r;
  }
  Reply play() {
    return request("PLAY " + url() + " RTSP/1.0",
                   {"Session: " + session,
                    mode == "Live" ? "Range: npt=0.000-" : "Range: clock=20000105T001500Z-20000123T181343Z",
                    "User-Agent: scripted"});
  }
  // The command body: 16-byte header, then the payload.
  Bytes body(uint8_t code, const Bytes &payload, std::optional<uint8_t> versionByte = {}) const {
    Bytes b(16 + payload.size(), 0);
    std::memcpy(b.data(), "QEVC", 4);
    const uint32_t len = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(len >> (8 * i));
    b[8] = code;
    b[9] = 1;
    b[10] = versionByte.value_or(version);
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<uint8_t>(static_cast<uint32_t>(sessionNumber) >> (8 * i));
    std::copy(payload.begin(), payload.end(), b.begin() + 16);
    return b;
  }
  Reply getParameter(const Bytes &b) {
    return request("GET_PARAMETER " + url() + " RTSP/1.0",
                   {"Content-Type: text/parameters", "Session: " + session,
                    "Content-Length: " + std::to_string(b.size())},
                   b);
  }
  Reply command(uint8_t code, const Bytes &payload) { return getParameter(body(code, payload)); }
  static Bytes loginPayload(const std::string &id, const std::string &pw) {
    Bytes p(40, 0);
    std::memcpy(p.data(), id.data(), std::min<size_t>(20, id.size()));
    std::memcpy(p.data() + 20, pw.data(), std::min<size_t>(20, pw.size()));
    return p;
  }
  Reply login(const std::string &id = "admin", const std::string &pw = "1111") {
    return command(0x10, loginPayload(id, pw));
  }
  Reply liveTransfer(bool on) { return command(0x16, {static_cast<uint8_t>(on ? 1 : 0), 0, 0, 0}); }
  Reply audioTransfer(bool on) { return command(0x31, {static_cast<uint8_t>(on ? 1 : 0), 0, 0, 0}); }

  // OPTIONS, DESCRIBE, SETUP (of the audio track too with `audio`), login, (live: LIVETRANSFER
  // off), PLAY. The description is kept in `sdp`.
  bool handshake(bool audio = false) {
    if (!options().ok) return false;
    const Reply d = describe();
    if (!d.ok) return false;
    sdp.assign(d.body.begin(), d.body.end());
    if (!setup().ok || (audio && !setup("audio").ok)) return false;
    const Reply l = login();
    if (!l.ok || l.body.size() < 17 || static_cast<int8_t>(l.body[16]) < 0) return false;
    if (mode == "Live" && !liveTransfer(false).ok) return false;
    return play().ok;
  }

  // Reads the next text reply; interleaved items before it go to `media`.
  Reply readReply(double timeoutSeconds = 5) {
    Reply r;
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
      parseMedia();
      if (buf_.size() >= 4 && std::memcmp(buf_.data(), "RTSP", 4) == 0) {
        const std::string text(buf_.begin(), buf_.end());
        const size_t end = text.find("\r\n\r\n");
        if (end != std::string::npos) {
          r.header = text.substr(0, end + 4);
          size_t cl = 0;
          const std::string v = r.headerValue("Content-Length");
          if (!v.empty()) cl = std::stoul(v);
          if (buf_.size() >= end + 4 + cl) {
            r.body.assign(buf_.begin() + static_cast<long>(end + 4), buf_.begin() + static_cast<long>(end + 4 + cl));
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(end + 4 + cl));
            r.ok = true;
            return r;
          }
        }
      } else if (!buf_.empty() && buf_[0] != '$') {
        return r; // neither a reply nor an interleaved item
      }
      if (!fill(deadline)) return r;
    }
  }

  // Reads for `seconds`, collecting interleaved items (text replies in between go to
  // `unsolicited`).
  void readMedia(double seconds) { readMediaUntil([] { return false; }, seconds); }
  // Reads as readMedia does until `done` answers true (checked after each read) or `seconds`
  // pass; answers whether `done` did.
  bool readMediaUntil(const std::function<bool()> &done, double seconds) {
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    if (done()) return true;
    while (fill(deadline)) {
      parseMedia();
      while (buf_.size() >= 4 && std::memcmp(buf_.data(), "RTSP", 4) == 0) {
        const std::string text(buf_.begin(), buf_.end());
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) break;
        Reply r;
        r.header = text.substr(0, end + 4);
        const std::string v = r.headerValue("Content-Length");
        const size_t cl = v.empty() ? 0 : std::stoul(v);
        if (buf_.size() < end + 4 + cl) break;
        r.body.assign(buf_.begin() + static_cast<long>(end + 4), buf_.begin() + static_cast<long>(end + 4 + cl));
        r.ok = true;
        r.arrival = now();
        unsolicited.push_back(r);
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(end + 4 + cl));
        parseMedia();
      }
      if (done()) return true;
    }
    parseMedia();
    return done();
  }
  std::vector<Reply> unsolicited;
  // True when the peer closed the connection (reads return 0) within `seconds`.
  bool closedWithin(double seconds) {
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    while (fill(deadline)) buf_.clear();
    return closed_;
  }

  // Everything the peer sends until it closes (or `seconds` pass).
  std::string readUntilClosed(double seconds) {
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    while (fill(deadline)) {
    }
    std::string all(buf_.begin(), buf_.end());
    buf_.clear();
    return all;
  }

private:
  bool fill(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    uint8_t tmp[65536];
    const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buf_.insert(buf_.end(), tmp, tmp + n);
    return true;
  }
  void parseMedia() {
    while (buf_.size() >= 4 && buf_[0] == '$') {
      const size_t len = rdBe16(&buf_[2]);
      if (buf_.size() < 4 + len) return;
      Interleaved it;
      it.channel = buf_[1];
      it.payload.assign(buf_.begin() + 4, buf_.begin() + 4 + static_cast<long>(len));
      it.arrival = std::chrono::duration<double>(SteadyClock::now() - start_).count();
      media.push_back(std::move(it));
      buf_.erase(buf_.begin(), buf_.begin() + 4 + static_cast<long>(len));
    }
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  Bytes buf_;
  SteadyClock::time_point start_;
};

// NTP time of a sender report as Unix seconds with fraction.
inline double senderReportTime(const Bytes &rtcp) {
  return static_cast<double>(rdBe32(&rtcp[8])) - 2208988800.0 + rdBe32(&rtcp[12]) / 4294967296.0;
}

} // namespace emutest
