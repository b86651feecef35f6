#pragma once

// The receive loop of a session: the only reader of every socket once channel 0's handshake is
// done. It splits each connection's bytes into replies and interleaved packets, continues the
// further channels' handshakes, and hands replies, sender reports and video packets to the
// session's hooks (which the playback session overrides).

#include "protocol/recorder_session.h"
#include "protocol/sender_report.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dvr {

inline constexpr size_t kReceiveBufferSize = 256 * 1024;
inline constexpr size_t kReceiveChunk = 64 * 1024;
inline constexpr size_t kTextBufferSize = 1024;

// Per-channel bytes received and not yet parsed: data[pos, held).
struct ChannelInput {
  std::unique_ptr<uint8_t[]> data;
  size_t held = 0;
  size_t pos = 0;
};

// What handling a text reply did with its bytes.
enum class ReplyOutcome { Consumed, Wait, EndThread };

class ReceiveLoop {
public:
  ReceiveLoop(RecorderSession &s, const WorkerThread &self)
      : m_s(s), m_self(self), m_count(s.channelCount()) {
    for (auto &in : m_inputs) {
      in.data = std::make_unique_for_overwrite<uint8_t[]>(kReceiveBufferSize);
    }
  }

  void run();
  // Takes bytes as if they had been received on the channel and parses them (at most the room
  // left in the channel's buffer is taken). False: the thread would end.
  bool acceptBytes(int ch, const uint8_t *bytes, size_t length);
  // Forgets what a channel holds.
  void clearChannel(int ch) { m_inputs[ch].held = m_inputs[ch].pos = 0; }
  size_t unparsedBytes(int ch) const { return m_inputs[ch].held - m_inputs[ch].pos; }

private:
  bool readChannel(int ch);  // false ends the thread
  bool parseChannel(int ch); // false ends the thread
  // Room for the next receive: unparsed bytes to the front, a stalled full buffer dropped.
  size_t makeRoom(int ch);
  ReplyOutcome handleText(int ch, const uint8_t *item, size_t headerLength, size_t available,
                          size_t &consumed);
  // Sends what follows the reply to `answered` in a further channel's handshake.
  ReplyOutcome continueHandshake(int ch, HandshakeRequest answered);
  using Clock = std::chrono::steady_clock;
  // False (the session ends) when a further channel's handshake reply is overdue ("Connection
  // Failed") or nothing at all has come for the silence time-out ("Disconnected").
  bool recorderStillAnswers(Clock::time_point now);
  bool endSession(int32_t err) {
    m_s.m_last_errno.store(err);
    return false;
  }

  RecorderSession &m_s;
  const WorkerThread &m_self;
  int m_count = 1;
  int m_playReplies = 0;                          // PLAY replies this loop has read
  Clock::time_point m_lastBytes{};                // the last bytes from any channel
  std::array<bool, kMaxChannels> m_inHandshake{}; // a further channel before its PLAY reply
  std::array<Clock::time_point, kMaxChannels> m_handshakeStep{}; // its last request's time
  std::array<ChannelInput, kMaxChannels> m_inputs;
  char m_text[kTextBufferSize + 1] = {};
};

} // namespace dvr
