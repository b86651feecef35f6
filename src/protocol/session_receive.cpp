/*
 * Receives everything the recorder sends on all channels of a session, in one thread. tcpRecvTProc
 * runs a ReceiveLoop, whose run() polls the sockets, appends what arrived to that channel's buffer
 * and parses it. Each buffer holds unparsed bytes between pos and held, so an item may arrive over
 * several reads. Video packets and sender reports go to the session and its picture path, audio is
 * skipped, and text replies go through applyReply, after which the channel's next handshake
 * request is sent. A negative m_last_errno, a cancel or a false result from a step ends the loop.
 */
#include "protocol/receive_loop.h"

#include "protocol/dvr_log.h"
#include "protocol/rx_demux.h"
#include "protocol/thread_priority.h"
#include "protocol/wire_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

namespace dvr {

void ReceiveLoop::run() {
  m_count = m_s.channelCount();
  if (m_s.m_media) {
    m_s.m_media->beginReceive();
  }
  // The further channels' OPTIONS went out just before this thread started.
  const Clock::time_point start = Clock::now();
  m_lastBytes = start;
  // Channel 0 finished its handshake before this thread ran, so only channels from 1 up are timed.
  // With one channel no handshake is pending here.
  for (int i = 0; i < m_count; ++i) {
    m_inHandshake[i] = i > 0;
    m_handshakeStep[i] = start;
  }
  std::array<pollfd, kMaxChannels> fds{};
  // The error is tested on every pass because other threads store one too, as the keep-alive does
  // when it finds the connection broken.
  while (!m_self.isCancelled() && m_s.m_last_errno.load() >= 0) {
    // This runs before the poll, and a poll that times out comes back here, so the time limits are
    // checked even when no channel sends.
    if (!recorderStillAnswers(Clock::now())) {
      return;
    }
    for (int i = 0; i < m_count; ++i) {
      fds[i] = pollfd{m_s.m_socks[i].load(), POLLIN, 0};
      if (fds[i].fd == -1) {
        dvr_log("Invalid device or wrong channel...");
        return;
      }
    }
    // Block until some channel has bytes; the time-out only bounds how late a cancel is seen.
    const int ready = ::poll(fds.data(), static_cast<nfds_t>(m_count), 100);
    if (ready <= 0) {
      continue;
    }
    for (int i = 0; i < m_count; ++i) {
      // poll also reports errors and hang-ups here, though only POLLIN was asked for. They go to
      // readChannel as well, where ioctl or recv shows what happened.
      if (fds[i].revents == 0)
        continue;
      if (!readChannel(i) || !parseChannel(i)) {
        return;
      }
      if (m_self.isCancelled() || m_s.m_last_errno.load() < 0) {
        return;
      }
    }
  }
}

bool ReceiveLoop::readChannel(int ch) {
  ChannelInput &in = m_inputs[ch];
  const int sock = m_s.m_socks[ch].load();
  int waiting = 0;
  // The number of waiting bytes is not used; the call only finds out whether the socket still
  // works.
  if (::ioctl(sock, FIONREAD, &waiting) != 0) {
    dvr_log("Invalid device or wrong channel...[0x02]");
    return false;
  }
  const size_t room = makeRoom(ch);
  // One thread serves every channel, so a read must not block: a wait on this socket would hold up
  // the others.
  const ssize_t n = ::recv(sock, in.data.get() + in.held, room, MSG_DONTWAIT);
  if (n < 0) {
    dvr_log("recv_size == SOCKET_ERROR");
    if (errno == EINPROGRESS || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return true;
    }
    dvr_log("errno != EINPROGRESS && errno!= EWOULDBLOCK");
    return endSession(kNetworkLost);
  }
  if (n == 0) {
    // Readable with nothing to read: the recorder closed the connection.
    dvr_log("[ ch:%d ] connection closed by the recorder", ch);
    return endSession(kNetworkLost);
  }
  in.held += static_cast<size_t>(n);
  // One time stamp serves all channels: bytes on a single channel keep the whole session from
  // counting as silent.
  m_lastBytes = Clock::now();
  return true;
}

// Two limits apply: one for each channel whose handshake awaits a reply, and one for silence on
// all channels together. The first names the failure to the user through setErrorString, the
// second does not.
bool ReceiveLoop::recorderStillAnswers(Clock::time_point now) {
  for (int i = 1; i < m_count; ++i) {
    if (m_inHandshake[i] && now - m_handshakeStep[i] >= kHandshakeReplyTimeout) {
      dvr_log("[ ch:%d ] no reply within %lld s during the handshake", m_s.m_ch[i],
              static_cast<long long>(kHandshakeReplyTimeout.count()));
      m_s.setErrorString("Connection Failed");
      return endSession(kReplyFailed);
    }
  }
  if (now - m_lastBytes >= kSilenceTimeout) {
    dvr_log("nothing received on any channel for %lld s: the recorder is lost",
            static_cast<long long>(kSilenceTimeout.count()));
    return endSession(kNetworkLost);
  }
  return true;
}

size_t ReceiveLoop::makeRoom(int ch) {
  ChannelInput &in = m_inputs[ch];
  // Keep room for a whole chunk: move the unparsed bytes to the front first.
  if (in.pos > 0 && kReceiveBufferSize - in.held < kReceiveChunk) {
    std::memmove(in.data.get(), in.data.get() + in.pos, in.held - in.pos);
    in.held -= in.pos;
    in.pos = 0;
  }
  if (in.held == kReceiveBufferSize) {
    // An item that can never complete fills the whole buffer: drop it rather than stall.
    dvr_log("[ ch:%d ] receive buffer full, dropping %zu unparsed bytes", ch, in.held);
    in.held = in.pos = 0;
  }
  // The buffer is not full at this point, so the result is above zero. That matters to
  // readChannel: a recv with no room would return 0 and look like a closed connection.
  return std::min(kReceiveChunk, kReceiveBufferSize - in.held);
}

// Takes bytes that were not read from the socket here and parses them as if they had been. What
// exceeds the room from makeRoom is not copied.
bool ReceiveLoop::acceptBytes(int ch, const uint8_t *bytes, size_t length) {
  ChannelInput &in = m_inputs[ch];
  const size_t n = std::min(length, makeRoom(ch));
  std::memcpy(in.data.get() + in.held, bytes, n);
  in.held += n;
  return parseChannel(ch);
}

bool ReceiveLoop::parseChannel(int ch) {
  ChannelInput &in = m_inputs[ch];
  while (in.held - in.pos >= 4) {
    const uint8_t *at = in.data.get() + in.pos;
    const size_t available = in.held - in.pos;
    const DemuxItem item = findNextItem(at, available);
    // pos now stands on the mark, so an incomplete item is looked at again from its first byte
    // once more data is in. For example, with pos 0, start 20 and length 1004, the packet handed
    // on has 1000 bytes and pos goes to 20, then to 1024.
    in.pos += item.start; // bytes before a mark are skipped
    if (item.kind == ItemKind::None) {
      break;
    }
    const uint8_t *mark = at + item.start;
    const size_t left = available - item.start;
    if (!item.complete) {
      if (item.kind == ItemKind::RtcpVideo) {
        dvr_log("RTCP : Not enough size of packet !!!\n");
      } else if (item.kind == ItemKind::TextReply) {
        dvr_log("Not found end of packet!!!\n");
      }
      break;
    }
    switch (item.kind) {
    case ItemKind::RtpVideo:
      // The packet still lies in the receive buffer, which later reads overwrite, so whoever keeps
      // it beyond this call needs a copy.
      m_s.onVideoPacket(ch, mark + 4, static_cast<int>(item.length - 4));
      in.pos += item.length;
      break;
    case ItemKind::RtcpVideo:
      if (const auto report = readSenderReport(mark + 4, item.length - 4)) {
        m_s.onSenderReport(ch, *report);
        if (m_s.m_media)
          m_s.m_media->senderReport(ch, *report);
      }
      in.pos += item.length;
      break;
    case ItemKind::RtpAudio:
    case ItemKind::RtcpAudio:
      in.pos += item.length;
      break;
    case ItemKind::TextReply: {
      size_t consumed = 0;
      const ReplyOutcome outcome = handleText(ch, mark, item.length, left, consumed);
      if (outcome == ReplyOutcome::EndThread)
        return false;
      // pos stays on the reply and consumed is ignored, so the same reply is handled again from
      // its header on the next parse.
      if (outcome == ReplyOutcome::Wait)
        return true;
      in.pos += consumed;
      if (m_inHandshake[ch]) {
        m_handshakeStep[ch] = Clock::now(); // its next request has gone out
      }
      break;
    }
    case ItemKind::None:
      break;
    }
    if (m_s.m_last_errno.load() < 0) {
      return false;
    }
  }
  if (in.pos == in.held) {
    in.pos = in.held = 0;
  }
  return true;
}

ReplyOutcome ReceiveLoop::handleText(int ch, const uint8_t *item, size_t headerLength,
                                     size_t available, size_t &consumed) {
  // The header as text, cut to the text buffer.
  const size_t textLength = std::min(headerLength, kTextBufferSize);
  std::memcpy(m_text, item, textLength);
  m_text[textLength] = '\0';
  const std::string_view header(m_text, textLength);

  const size_t bodyLength = contentLength(header);
  // Such a reply could never be held whole, and waiting for the rest would not end.
  if (headerLength + bodyLength > kReceiveBufferSize) {
    dvr_log("[ ch:%d ] reply of %zu bytes does not fit the receive buffer", ch,
            headerLength + bodyLength);
    endSession(kReplyFailed);
    return ReplyOutcome::EndThread;
  }
  // With a header of 200 bytes, a body of 500 and 600 available, 700 exceeds 600 and the reply
  // waits for the missing 100.
  const bool bodyHeld = headerLength + bodyLength <= available;
  // A reply's body always goes with its header, so that body bytes are never scanned for marks.
  consumed = headerLength + bodyLength;

  // A reply is matched to its request by the channel's last command alone, here and in applyReply.
  const int32_t awaited = m_s.m_last_command[ch].load();
  if (awaited == CMD_GET_PARAMETER && bodyLength == 0) {
    return ReplyOutcome::Consumed;
  }
  if (awaited == CMD_DESCRIBE && bodyLength == 0) {
    // A description without a body leaves nothing to set up: the session cannot go on.
    dvr_log("[ ch:%d ] DESCRIBE reply without a description", ch);
    m_s.setErrorString("Connection Failed");
    endSession(kReplyFailed);
    return ReplyOutcome::EndThread;
  }
  if (!bodyHeld) {
    if (awaited == CMD_DESCRIBE) {
      dvr_log("DESCRIBE : Not enough packet size!!!\n");
    } else if (awaited == CMD_GET_PARAMETER) {
      dvr_log("GET_PARAMETER : Not enough packet size!!!\n");
    }
    return ReplyOutcome::Wait;
  }

  // The header view points into m_text and the body view into the receive buffer. Both are reused,
  // so applyReply has to copy what it keeps.
  const TextReply reply{
      header, std::string_view(reinterpret_cast<const char *>(item + headerLength), bodyLength),
      bodyLength};
  switch (m_s.applyReply(ch, reply, ReplySource::ReceiveLoop)) {
  case ReplyEffect::LoginRefused:
    // The refusal text is stored; the whole session ends with it rather than stay up without
    // video until the user disconnects.
    endSession(kReplyFailed);
    return ReplyOutcome::EndThread;
  case ReplyEffect::PlayAnswered:
    // From here recorderStillAnswers no longer times this channel; only the common silence limit
    // covers it.
    m_inHandshake[ch] = false;
    m_s.onPlayReply(ch, ++m_playReplies, m_count);
    return ReplyOutcome::Consumed;
  case ReplyEffect::LoggedIn:
    m_s.m_mode.furtherChannelLoggedIn(ch, m_s.m_loginParam[ch]);
    return continueHandshake(ch, HandshakeRequest::Login);
  default:
    break;
  }
  switch (awaited) {
  case CMD_OPTIONS:
    return continueHandshake(ch, HandshakeRequest::Options);
  case CMD_DESCRIBE:
    return continueHandshake(ch, HandshakeRequest::Describe);
  case CMD_SETUP:
    return continueHandshake(ch, HandshakeRequest::Setup);
  default:
    // No request follows. A channel still in its handshake then runs into the reply time-out
    // unless another reply moves it on.
    return ReplyOutcome::Consumed;
  }
}

// Sends the requests that follow the answered one, in order. A failed Describe, Setup or Login
// stops the sequence at once, while a failed Play or live transfer is passed over and the reply
// still counts as consumed.
ReplyOutcome ReceiveLoop::continueHandshake(int ch, HandshakeRequest answered) {
  const NextRequests next = nextHandshakeRequests(answered, m_s.m_sdp[ch], m_s.m_islive[ch]);
  for (int i = 0; i < next.count; ++i) {
    const HandshakeRequest request = next.request[static_cast<size_t>(i)];
    if (m_s.sendHandshakeRequest(ch, request) >= 0)
      continue;
    switch (request) {
    case HandshakeRequest::Describe:
      dvr_log("%s", m_s.m_mode.traits().describeNotSent);
      return ReplyOutcome::EndThread;
    case HandshakeRequest::Setup:
      dvr_log("SETUP recv error\n");
      return ReplyOutcome::EndThread;
    case HandshakeRequest::Login:
      // Left in the buffer: the next pass handles the reply again and sends the login again.
      dvr_log("Fail - ASK_LOGIN \n");
      // Parsing runs after new bytes arrive, so the retry waits for them, and applyReply then sees
      // this reply a second time.
      return ReplyOutcome::Wait;
    case HandshakeRequest::Play:
      dvr_log("PLAY send error: %ld\n", static_cast<long>(ch));
      break;
    default:
      break; // a live transfer that did not go out shows in the PLAY that follows it
    }
  }
  return ReplyOutcome::Consumed;
}

void RecorderSession::onVideoPacket(int ch, const uint8_t *packet, int length) {
  m_mode.videoPacket(ch, packet, length);
  if (m_media) {
    m_media->collectRtpPacket(ch, packet, length);
  }
}

void RecorderSession::onSenderReport(int ch, const SenderReport &report) {
  if (m_mode.takesClockFrom(report))
    m_dvrClock[ch].store(report.unixSeconds(), std::memory_order_relaxed);
}

void RecorderSession::onPlayReply(int ch, int playReplies, int count) {
  m_mode.playReplied(ch, playReplies);
  // The decision rests on the login count, not on playReplies, which only the mode receives. With
  // a count of 4 and 3 logins the function returns here.
  if (m_connect_success.load() != static_cast<uint32_t>(count)) {
    return;
  }
  // The reply that completes the logins.
  allChannelsPlaying();
}

void RecorderSession::tcpRecvTProc(const WorkerThread &self) {
  const SessionModeTraits &traits = m_mode.traits();
  if (traits.receiveBegins)
    dvr_log("%s", traits.receiveBegins);
  if (traits.raisedReceiveThread)
    applyThreadRole(ThreadRole::Receive);
  {
    // The block destroys the loop before the picture path is told that receiving has ended,
    // whichever way run() returned.
    ReceiveLoop loop(*this, self);
    loop.run();
  }
  if (m_media) {
    m_media->receiveEnded();
  }
  if (traits.receiveEnds)
    dvr_log("%s", traits.receiveEnds);
}

} // namespace dvr
