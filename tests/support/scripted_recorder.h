/*
 * Plays the recorder's side of the protocol on a loopback port. The acceptor thread gives each
 * connection a worker running serve, which cuts the incoming bytes into requests, has replyFor
 * build the answer from the script, records the request and sends the answer. The channel is
 * remembered per connection, while the list of requests is shared by all workers under m_lock.
 * Threads look at the stop flag between short polls, so the destructor can join them.
 */
#pragma once

// A recorder scripted by a test: it answers the handshake and the GET_PARAMETER commands on every
// connection from a small script and records every request it receives. It reads the wire on its
// own (no client code), so a misread on the client side shows up as a failed test.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dvr::test {

// Fixed once the recorder is built: the workers read their copy without a lock, so nothing may
// change it while they run.
struct RecorderScript {
  int channels = 4;
  uint8_t deviceType = 100;
  uint8_t oem = 7;
  uint8_t userRights = 1;
  uint16_t webPort = 8080;
  bool announceGetParameter = true;
  std::string userAgentLine = "User-Agent: QEVC-008";
  bool audioTrack = false;
  bool describeBody = true;        // false: DESCRIBE replies carry no description
  int noDescribeBodyChannel = -1;  // this channel's DESCRIBE reply carries no description
  int loginError[16] = {};         // per channel; negative refuses the login
  int keepAliveLength = 0;         // 0: by device type (36 from 200 up, else 32)
  uint32_t senderReportNtp = 0;    // non-zero: one sender report after each PLAY reply
  bool closeAfterPlay = false;     // close every connection right after answering PLAY
  int closeAtRequest = 0;          // N > 0: close the first connection on its Nth request, unanswered
  bool acceptOnlyOne = false;      // stop listening after the first connection (later ones refused)
  std::string session = "12345678;timeout=60";
  uint32_t dayMask = 0x00000005; // the recorded-days reply
  int8_t alarmResult = 0;         // the result byte of the alarm-output reply
  int8_t audioResult = 0;         // the result byte of the audio-transfer reply
};

// One message from the client. For a "$" item only connection, method, raw and at are filled in.
struct ReceivedRequest {
  int connection = -1;
  int channel = -1;  // from the URL; -1 for OPTIONS
  std::string method;
  std::string head;  // request line and headers
  std::vector<uint8_t> body;
  std::vector<uint8_t> raw; // interleaved bytes from the client ("$" probes)
  std::chrono::steady_clock::time_point at;
  // The code is the ninth byte, after four bytes of tag and four of length, as in commandReply. A
  // body of eight bytes or fewer gives -1.
  int command() const { return body.size() > 8 ? body[8] : -1; }
};

class ScriptedRecorder {
public:
  explicit ScriptedRecorder(RecorderScript script = {}) : m_script(std::move(script)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port is left at 0, so the system chooses one and getsockname reads it back. Listening
    // starts before the constructor returns, so a client can connect at once.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_listen, 32);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
  }
  ~ScriptedRecorder() {
    m_stop = true;
    // The acceptor goes first: it adds to m_workers and may close m_listen, so neither may be
    // touched until it has ended.
    m_acceptor.join();
    for (auto &t : m_workers) t.join();
    if (m_listen != -1) ::close(m_listen);
  }
  ScriptedRecorder(const ScriptedRecorder &) = delete;
  ScriptedRecorder &operator=(const ScriptedRecorder &) = delete;

  int port() const { return m_port; }

  std::vector<ReceivedRequest> requests() const {
    std::lock_guard guard(m_lock);
    return m_requests;
  }
  int connectionCount() const { return m_connections.load(); }
  // Waits until `done` holds for the requests received so far.
  bool waitFor(const std::function<bool(const std::vector<ReceivedRequest> &)> &done,
               std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return done(m_requests); });
  }
  // Closes every open connection from the recorder's side.
  void closeAll() { m_closeAll = true; }

private:
  void acceptLoop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      // The 50 ms limit lets the loop see m_stop when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd < 0) continue;
      const int index = m_connections.fetch_add(1);
      m_workers.emplace_back([this, fd, index] { serve(fd, index); });
      if (m_script.acceptOnlyOne) {
        ::close(m_listen);
        // Keeps the destructor from closing the same descriptor number a second time.
        m_listen = -1;
        return;
      }
    }
  }

  // Returns the value after "name: " up to the line's end, or an empty string when the header is
  // absent. The match is case-sensitive.
  static std::string header(const std::string &text, const std::string &name) {
    const auto at = text.find(name + ": ");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 2;
    return text.substr(start, text.find("\r\n", start) - start);
  }

  void sendAll(int fd, const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the client into an error return instead of a SIGPIPE that would end the test
      // process.
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  static std::string le32(uint32_t v) {
    std::string s(4, '\0');
    // Lowest byte first: 0x00000005 becomes 05 00 00 00.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  }

  // Builds a reply body of exactly `total` bytes. The fixed part takes 4 + 4 + 1 + 3 + 4 + 1 = 17
  // bytes, so the payload starts at offset 17; the rest is filled with zeros, and a payload that
  // is too long would be cut.
  std::string commandReply(uint8_t code, int8_t result, const std::string &payload,
                           size_t total) const {
    std::string body = "QEVC" + le32(static_cast<uint32_t>(total));
    body += static_cast<char>(code);
    // The explicit length keeps the zero byte, at which a plain C string would end.
    body += std::string("\x01\x08\x00", 3);
    body += le32(12345678);
    body += static_cast<char>(result);
    body += payload;
    body.resize(total, '\0');
    return body;
  }

  // Only builds the bytes; serve sends them. closeAfter is written for PLAY alone, so the caller
  // sets it to false beforehand.
  std::string replyFor(const ReceivedRequest &r, int channel, const std::string &cseq,
                       bool &closeAfter) {
    std::string head = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
    if (r.method == "OPTIONS") {
      std::string pub = "Public: OPTIONS, DESCRIBE, SETUP, PLAY";
      if (m_script.announceGetParameter) pub += ", GET_PARAMETER";
      head += pub + "\r\n";
      if (!m_script.userAgentLine.empty()) head += m_script.userAgentLine + "\r\n";
      return head + "\r\n";
    }
    if (r.method == "DESCRIBE") {
      // The reply is still 200 OK, just without a body or a Content-Length.
      if (!m_script.describeBody || channel == m_script.noDescribeBodyChannel) {
        return head + "\r\n";
      }
      std::string sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:video\r\n";
      if (m_script.audioTrack) sdp += "m=audio 0 RTP/AVP 0\r\na=control:audio\r\n";
      return head + "Content-Type: application/sdp\r\nContent-Length: " +
             std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    }
    if (r.method == "SETUP") {
      return head + "Session: " + m_script.session + "\r\n\r\n";
    }
    if (r.method == "PLAY") {
      closeAfter = m_script.closeAfterPlay;
      std::string reply = head + "Session: " + m_script.session + "\r\n\r\n";
      if (m_script.senderReportNtp != 0) {
        // An interleaved header: "$", channel 1 and the length 0x001c, which is the 28 bytes of
        // the report that follows.
        std::string sr = std::string("\x24\x01\x00\x1c", 4);
        std::string rtcp(28, '\0');
        rtcp[0] = static_cast<char>(0x80);
        // 200 is the RTCP packet type of a sender report; the 0x80 before it says version 2.
        rtcp[1] = static_cast<char>(200);
        const uint32_t ntp = m_script.senderReportNtp;
        // Bytes 8 to 11 hold the seconds of the NTP time, highest byte first, unlike the
        // little-endian command bodies.
        for (int i = 0; i < 4; ++i) rtcp[8 + i] = static_cast<char>(ntp >> (24 - 8 * i));
        reply += sr + rtcp;
      }
      return reply;
    }
    // GET_PARAMETER
    std::string body;
    // The answering code is not simply the request's plus one: 0x16 gets 0x18, 0x19 gets 0x20 and
    // 0x29 gets 0x30.
    switch (r.command()) {
    case 0x10: {
      const int error = channel >= 0 && channel < 16 ? m_script.loginError[channel] : 0;
      std::string payload;
      payload += static_cast<char>(m_script.deviceType);
      payload += static_cast<char>(m_script.oem);
      payload += static_cast<char>(m_script.channels);
      payload += static_cast<char>(m_script.userRights);
      payload += '\0';
      // Low byte first: 8080 is 0x1F90 and goes out as 90 1F. With it the payload has 7 bytes,
      // which after the 17 fixed ones fill the 24 exactly.
      payload += static_cast<char>(m_script.webPort & 0xFF);
      payload += static_cast<char>(m_script.webPort >> 8);
      body = commandReply(0x11, static_cast<int8_t>(error), payload, 24);
      break;
    }
    case 0x13: {
      const int length = m_script.keepAliveLength
                             ? m_script.keepAliveLength
                             : (m_script.deviceType >= 200 ? 36 : 32);
      // 17 fixed and 11 payload bytes make 28; zeros fill the reply up to the chosen length.
      body = commandReply(0x14, 0, std::string(3, '\0') + std::string(8, '\x01'),
                          static_cast<size_t>(length));
      break;
    }
    case 0x16: body = commandReply(0x18, 0, "", 20); break;
    case 0x25: body = commandReply(0x26, 0, "", 20); break;
    // The three zero bytes move the mask to offset 20, where its four bytes end the 24-byte reply.
    case 0x21: body = commandReply(0x22, 0, std::string(3, '\0') + le32(m_script.dayMask), 24); break;
    case 0x19: body = commandReply(0x20, 0, "", 20); break;
    case 0x29: body = commandReply(0x30, m_script.alarmResult, "", 20); break;
    case 0x31: body = commandReply(0x32, m_script.audioResult, "", 20); break;
    default: body = commandReply(0x00, 0, "", 20); break;
    }
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  void serve(int fd, int index) {
    std::string in;
    int channel = -1;
    char chunk[4096];
    bool closing = false;
    int requestsSeen = 0;
    while (!m_stop && !closing) {
      // Nothing clears this flag, so connections accepted after closeAll end here as well.
      if (m_closeAll) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      in.append(chunk, static_cast<size_t>(n));
      // One recv can bring several requests or only part of one. Whole ones are handled in turn,
      // and an unfinished one stays in `in` for the next recv.
      while (!in.empty()) {
        ReceivedRequest r;
        r.connection = index;
        r.at = std::chrono::steady_clock::now();
        if (in[0] == '$') {
          if (in.size() < 4) break;
          r.method = "$";
          // Just the four header bytes are taken; whatever follows is read as the next message.
          r.raw.assign(in.begin(), in.begin() + 4);
          in.erase(0, 4);
          record(std::move(r));
          continue;
        }
        const auto end = in.find("\r\n\r\n");
        if (end == std::string::npos) break;
        r.head = in.substr(0, end + 4);
        const std::string lengthText = header(r.head, "Content-Length");
        const size_t bodyLength = lengthText.empty() ? 0 : std::stoul(lengthText);
        // The body has not fully arrived, so nothing is removed yet and the head is parsed again
        // after the next recv.
        if (in.size() < end + 4 + bodyLength) break;
        r.body.assign(in.begin() + static_cast<long>(end + 4),
                      in.begin() + static_cast<long>(end + 4 + bodyLength));
        in.erase(0, end + 4 + bodyLength);
        r.method = r.head.substr(0, r.head.find(' '));
        const auto ch = r.head.find("Channel=");
        // Looks in the request line only, so a later header containing the same text does not
        // count.
        if (ch != std::string::npos && ch < r.head.find("\r\n")) {
          // Kept for the connection: a later request whose URL names no channel belongs to the
          // last one named.
          channel = std::atoi(r.head.c_str() + ch + 8);
        }
        r.channel = r.method == "OPTIONS" ? -1 : channel;
        // Counts on the first connection only, and "$" items do not count. With 3, two requests
        // are answered and the third is recorded but gets no reply.
        if (index == 0 && ++requestsSeen == m_script.closeAtRequest) {
          record(std::move(r));
          closing = true;
          break;
        }
        bool closeAfter = false;
        const std::string reply = replyFor(r, channel, header(r.head, "CSeq"), closeAfter);
        // Recorded before the reply goes out, so once the client has its answer the request is
        // already in the list.
        record(std::move(r));
        sendAll(fd, reply);
        if (closeAfter) closing = true;
      }
    }
    ::close(fd);
  }

  void record(ReceivedRequest r) {
    std::lock_guard guard(m_lock);
    m_requests.push_back(std::move(r));
    m_changed.notify_all();
  }

  RecorderScript m_script;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closeAll{false};
  std::atomic<int> m_connections{0};
  std::thread m_acceptor;
  std::vector<std::thread> m_workers; // only the acceptor thread adds to it
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<ReceivedRequest> m_requests;
};

} // namespace dvr::test
