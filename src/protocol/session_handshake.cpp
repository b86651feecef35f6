// The connection thread of a session: resolve, open channel 0 and run its handshake, open the
// further channels, start the workers, wait, tear down.
#include "protocol/recorder_session.h"

#include "protocol/dns_util.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_address.h"
#include "protocol/socket_util.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace dvr {

int RecorderSession::connectToDvr(const char *address, int port) {
  if (address == nullptr || address[0] == '\0') {
    return -1;
  }
  if (m_device_s_addr.load() == -1) {
    uint32_t addr = 0;
    if (!parseDottedIpv4(address, addr)) {
      const int32_t resolved = ngethostbyname(address);
      if (resolved == -1) {
        dvr_log("Network access not available... 1");
        return -1;
      }
      addr = static_cast<uint32_t>(resolved);
    }
    m_device_s_addr.store(static_cast<int32_t>(addr));
  }
  if (port <= 0 || port > 65535) {
    dvr_log("invalid port %d", port);
    return -1;
  }
  UniqueFd sock =
      openTcpConnection(static_cast<uint32_t>(m_device_s_addr.load()), static_cast<uint16_t>(port),
                        TcpOptions{5120, 65536}, [this] { return handshakeCancelled(); });
  return sock.valid() ? sock.release() : -1;
}

int RecorderSession::recvRTSP(int ch) {
  const int sock = m_socks[ch].load();
  if (sock == -1) {
    return -1;
  }
  std::vector<uint8_t> buffer(kReplyBufferSize, 0);
  size_t held = 0;
  size_t headerEnd = npos;

  auto fail = [this](int rc) {
    m_last_errno.store(kReplyFailed);
    return rc;
  };
  // Waits for bytes after those held (at most `room`): their count, 0 when the recorder closed
  // the connection, -1 on a receive error (logged with `errorLine`) or when cancelled.
  // A recorder that stops answering (or cuts its reply short) must not hold the handshake for
  // ever: the whole reply has to be in within the time-out.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kHandshakeReplyTimeout;
  auto receive = [&](size_t room, const char *errorLine) -> ssize_t {
    while (!handshakeCancelled()) {
      const ssize_t n = ::recv(sock, buffer.data() + held, room, MSG_DONTWAIT);
      if (n >= 0) {
        return n;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINPROGRESS && errno != EINTR) {
        dvr_log(errorLine, errno);
        return -1;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        dvr_log("[ ch:%d ] no reply within %lld s during the handshake", m_ch[ch],
                static_cast<long long>(kHandshakeReplyTimeout.count()));
        setErrorString("Connection Failed");
        return -1;
      }
      waitReadable(sock, static_cast<int>(std::min<long long>(left, 100)));
    }
    return -1;
  };

  // Header: until CR LF CR LF has arrived.
  while (headerEnd == npos) {
    if (held == buffer.size()) {
      dvr_log("recvRTSP: reply header larger than %zu bytes", buffer.size());
      return fail(-3);
    }
    const ssize_t n = receive(buffer.size() - held, "recvRTSP.1 - errno: %d");
    if (n < 0) {
      return fail(-3);
    }
    dvr_log("RECV > [%ld] %.*s\n", static_cast<long>(n), static_cast<int>(held + n),
            reinterpret_cast<const char *>(buffer.data()));
    const size_t total = held + static_cast<size_t>(n);
    if (total > 0 && buffer[0] == '$') {
      return 0; // an interleaved packet where a reply was expected: dropped
    }
    if (total == 0 || std::memcmp(buffer.data(), "RTSP", std::min<size_t>(total, 4)) != 0) {
      // Includes a connection closed before a reply: an empty buffer is not a reply.
      dvr_log("Invalid Packet Detected!!!!!!!");
      return fail(-3);
    }
    held = total;
    if (n == 0) {
      dvr_log("recvRTSP: connection closed in the middle of a reply");
      return fail(-3);
    }
    headerEnd = findHeaderEnd(buffer.data(), held);
  }

  const std::string_view header(reinterpret_cast<const char *>(buffer.data()), headerEnd);
  const size_t bodyLength = contentLength(header);
  // A body longer than the buffer stops at the buffer's end.
  const size_t wanted = std::min(buffer.size(), headerEnd + bodyLength);
  while (held < wanted) {
    const ssize_t n = receive(wanted - held, "recvRTSP.2 - errno: %d");
    if (n < 0) {
      return fail(-3);
    }
    if (n == 0) {
      dvr_log("recvRTSP: connection closed in the middle of a reply");
      return fail(-3);
    }
    held += static_cast<size_t>(n);
  }
  const TextReply reply{
      header,
      std::string_view(reinterpret_cast<const char *>(buffer.data()) + headerEnd, held - headerEnd),
      bodyLength};
  switch (applyReply(ch, reply, ReplySource::Handshake)) {
  case ReplyEffect::LoginRefused:
  case ReplyEffect::UnknownDevice:
    return -1;
  case ReplyEffect::NoDescription:
  case ReplyEffect::Malformed:
    return -3;
  default:
    return 0;
  }
}

void RecorderSession::storeLogin(int ch, const tLOGIN_PARAM &login) {
  m_loginParam[ch] = login;
  m_connect_success.fetch_add(1);
}

void RecorderSession::noteRefusal(const std::string &text) {
  m_refused.store(true);
  setErrorString(text);
}

SessionEnd RecorderSession::endOfSession(bool sequenceDone, const WorkerThread &self) const {
  if (m_refused.load())
    return SessionEnd::Refused;
  if (self.isCancelled() && m_last_errno.load() >= 0)
    return SessionEnd::Stopped;
  return sequenceDone ? SessionEnd::Lost : SessionEnd::Failed;
}

namespace {

// The 3-second pause before a failure is shown; it ends early when the thread is cancelled.
void failurePause(const WorkerThread &self) { self.sleepFor(std::chrono::seconds(3)); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

std::string RecorderSession::lowerCasedAddress() const {
  std::string lower(m_dvr_addr, strnlen(m_dvr_addr, 80));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

StepOutcome RecorderSession::stepDynamicDns(const WorkerThread &self) {
  const std::string lower = lowerCasedAddress();
  if (m_settings.ddnsRedirector.empty() ||
      lower.find(m_settings.ddnsRedirector) == std::string::npos) {
    return StepOutcome::Done;
  }
  const int rc = req_tarvo_ddns(0, lower.c_str());
  if (rc != -1 && rc != -2) {
    return StepOutcome::Done;
  }
  failurePause(self);
  return rc == -2 ? StepOutcome::DnsWrong : StepOutcome::DnsFailed;
}

StepOutcome RecorderSession::stepConnectChannel0() {
  m_socks[0].store(connectToDvr(m_dvr_addr, m_dvr_port));
  return m_socks[0].load() == -1 ? StepOutcome::NotConnected : StepOutcome::Done;
}

bool RecorderSession::runChannel0Handshake(HandshakeRequest &failedAt, StepOutcome &outcome) {
  // Each request goes out once the reply to the one before it has been read.
  NextRequests due;
  due.request[0] = HandshakeRequest::Options;
  due.count = 1;
  while (due.count > 0) {
    NextRequests after;
    for (int i = 0; i < due.count; ++i) {
      const HandshakeRequest request = due.request[static_cast<size_t>(i)];
      failedAt = request;
      if (sendHandshakeRequest(0, request) < 0) {
        outcome = StepOutcome::SendFailed;
        return false;
      }
      if (recvRTSP(0) < 0) {
        outcome = StepOutcome::ReplyFailed;
        return false;
      }
      sleepMs(1);
      after = nextHandshakeRequests(request, m_sdp[0], m_islive[0]);
    }
    due = after;
  }
  outcome = StepOutcome::Done;
  return true;
}

StepOutcome RecorderSession::stepFurtherChannels(const WorkerThread &self) {
  const int count = channelCount();
  if (m_loginParam[0].max_channel > kMaxChannels) {
    dvr_log("recorder reports %d channels; connecting %d", m_loginParam[0].max_channel,
            kMaxChannels);
  }
  for (int i = 1; i < count; ++i) {
    m_socks[i].store(connectToDvr(m_dvr_addr, m_dvr_port));
    if (m_socks[i].load() == -1) {
      // Skipped only when cancelled while the session itself is still healthy.
      if (!(self.isCancelled() && m_last_errno.load() >= 0)) {
        failurePause(self);
      }
      return StepOutcome::NotConnected;
    }
    if (OPTION(i) < 0) {
      return StepOutcome::SendFailed;
    }
    dvr_log("Connect Success: %d", m_ch[i]);
  }
  return StepOutcome::Done;
}

bool RecorderSession::runConnectionSequence(const WorkerThread &self) {
  const std::string address = lowerCasedAddress();
  auto failed = [&](ConnectStage stage, StepOutcome outcome) {
    if (outcome == StepOutcome::Done)
      return false;
    const StepFailure f = m_mode.stepFailure(stage, outcome);
    m_mode.noteStepFailure(f.line, address);
    if (f.endText != nullptr)
      setErrorString(f.endText);
    return true;
  };
  using enum ConnectStage;
  // An address or port no recorder can have is refused before any lookup or connection, with
  // the reason in the log and the failure of a connection that could not be opened.
  if (auto why = checkRecorderAddress(
          std::string_view(m_dvr_addr, strnlen(m_dvr_addr, sizeof m_dvr_addr)), m_dvr_port)) {
    dvr_log("not connecting: %s", why->c_str());
    failed(ConnectChannel0, StepOutcome::NotConnected);
    return false;
  }
  if (failed(DynamicDns, stepDynamicDns(self)) || failed(ConnectChannel0, stepConnectChannel0()))
    return false;
  HandshakeRequest failedAt = HandshakeRequest::Options;
  StepOutcome outcome = StepOutcome::Done;
  if (!runChannel0Handshake(failedAt, outcome) && failed(stageOf(failedAt), outcome))
    return false;
  return !failed(FurtherChannels, stepFurtherChannels(self));
}

void RecorderSession::startWorkers(int count) {
  if (m_media) {
    if (m_mode.traits().decoderThreads)
      m_media->startDecoderThreads(count);
    if (const char *line = m_mode.traits().renderStarting)
      dvr_log("%s", line);
    m_media->startRenderThread(count);
  }
  startTcpRecvThread();
  if (count == 1) {
    // No further channel will answer PLAY in the receive loop: what the last PLAY reply would
    // start starts now, so that a one-channel recorder works.
    allChannelsPlaying();
  }
}

void RecorderSession::allChannelsPlaying() {
  if (m_allPlaying.exchange(true))
    return; // a recorder that completes the logins again changes nothing
  m_mode.allChannelsPlaying();
  startTcpSendThread();
  m_status.set(SessionState::AllChannelsPlaying, m_mode.traits().connectedStatus);
}

void RecorderSession::announceConnected() {
  m_status.set(SessionState::Connected, m_mode.traits().connectedStatus);
}

void RecorderSession::waitWhileHealthy(const WorkerThread &self) {
  // The time-out bounds how late a cancel or a failure is seen, as the 0.1-s polls did.
  while (!self.isCancelled() && m_last_errno.load() >= 0) {
    std::vector<SessionRequest> requests;
    if (m_requests.takeWork(std::chrono::milliseconds(100), requests)) {
      sendRequests(requests);
    }
  }
}

void RecorderSession::tcpCommTProc(const WorkerThread &self) {
  if (const char *line = m_mode.traits().connectThreadBegins)
    dvr_log("%s", line);
  m_mode.sessionStarting();
  resetSessionState();
  const bool sequenceDone = runConnectionSequence(self);
  if (sequenceDone) {
    startWorkers(channelCount());
    announceConnected();
    waitWhileHealthy(self);
    m_mode.connectedWaitEnded();
  }
  teardown(endOfSession(sequenceDone, self));
  if (const char *line = m_mode.traits().connectThreadEnds)
    dvr_log("%s", line);
  // A pause before the next session may start; a Disconnect or a closing window does not wait.
  if (m_mode.traits().pauseAfterSession.count() > 0)
    self.sleepFor(m_mode.traits().pauseAfterSession);
}

} // namespace dvr
