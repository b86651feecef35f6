#pragma once

#include "protocol/command_bodies.h"
#include "protocol/connect_steps.h"
#include "protocol/sender_report.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace dvr {

// Who read a GET_PARAMETER reply: the connection thread's synchronous reader during channel 0's
// handshake, or the receive loop afterwards. A few log lines and the login handling differ.
enum class ReplySource { Handshake, ReceiveLoop };

// What a mode is, as data: its mode word, the shape of its picture path and teardown, and the
// texts it logs and shows where the live and the playback sessions word the same event
// differently. A nullptr text: nothing is logged there.
struct SessionModeTraits {
  // The mode word of every channel's requests: 1 live, 0 playback. Live channels have their video
  // switched off after the login; the window's layout switches it on.
  int32_t channelMode = 1;
  // The picture path runs a decoder thread per channel (live), or decodes on its one render
  // thread (playback).
  bool decoderThreads = true;
  // The receive thread runs above normal weight (it feeds the playback render thread).
  bool raisedReceiveThread = false;
  // The teardown stops the render thread first, then the keep-alive, then the receive thread
  // (playback); else the receive thread, the keep-alive, the render and the decoder threads.
  bool renderStopsFirst = false;
  // How long the connection thread waits after a teardown before it ends.
  std::chrono::milliseconds pauseAfterSession{0};

  const char *connectThread = nullptr; // thread names, as top -H, gdb and /proc show them
  const char *receiveThread = nullptr;
  const char *connectedStatus = nullptr; // the status text once connected
  const char *connectStarted = nullptr;  // the connection thread was started
  const char *connectThreadBegins = nullptr;
  const char *connectThreadEnds = nullptr;
  const char *receiveStarting = nullptr; // the receive thread is started, begins, is stopped, ends
  const char *receiveBegins = nullptr;
  const char *receiveStopping = nullptr;
  const char *receiveEnds = nullptr;
  const char *renderStarting = nullptr; // the picture path's render thread is started, stopped
  const char *renderStopping = nullptr;
  const char *describeNotSent = nullptr; // a further channel's DESCRIBE could not be sent
};

// What differs between a live and a playback session. The one session engine (RecorderSession)
// runs the connections, the handshake, the receive loop, the keep-alive and the teardown, and asks
// its mode at these points. Each kind of session is a mode and owns its engine; the engine calls
// the hooks from its own threads (noted at each).
class SessionMode {
public:
  virtual ~SessionMode() = default;

  virtual const SessionModeTraits &traits() const = 0;

  // ---- The connection thread ----
  // A session starts: the mode's own state to its start values.
  virtual void sessionStarting() {}
  // The failure table: what a failed stage logs and which text the session ends with.
  virtual StepFailure stepFailure(ConnectStage stage, StepOutcome outcome) const = 0;
  // Where a failed stage's line goes (`line` may hold one %s for the address).
  virtual void noteStepFailure(const char *line, const std::string &address) = 0;
  // A connected session stops waiting (cancelled or failed); the teardown follows.
  virtual void connectedWaitEnded() {}
  // The teardown begins (nothing stopped yet), and has closed every socket.
  virtual void teardownStarting() {}
  virtual void teardownDone() {}

  // ---- The receive thread (for one channel: the connection thread) ----
  // A further channel logged in; its PLAY goes out next.
  virtual void furtherChannelLoggedIn(int /*ch*/, const tLOGIN_PARAM & /*login*/) {}
  // A PLAY reply on a further channel; `playReplies` counts those the loop has seen.
  virtual void playReplied(int /*ch*/, int /*playReplies*/) {}
  // Every channel has answered PLAY; the keep-alive starts after this.
  virtual void allChannelsPlaying() = 0;
  // An RTCP packet of a channel's video track, read as a sender report: the recorder's clock.
  virtual void senderReport(int ch, const SenderReport &report) = 0;
  // A recorded-days reply on the channel (its day mask is stored in the channel's record).
  virtual void recordedDays(int /*ch*/, int32_t /*dayMask*/, int /*error*/) {}
  // A complete RTP packet of a channel's video track, before the picture path takes it.
  virtual void videoPacket(int /*ch*/, const uint8_t * /*packet*/, int /*length*/) {}
  // The recorder's wall clock now (Unix milliseconds, read as UTC), when the mode knows it.
  virtual std::optional<int64_t> recorderNowMs() const { return std::nullopt; }
  // The replies whose meaning depends on the mode (live transfer, search transfer, recorded days,
  // PTZ, alarm, audio).
  virtual void applyModeReply(int ch, const ReplyBody &body, ReplySource source) = 0;
};

} // namespace dvr
