#pragma once

#include "protocol/channel_handshake.h"
#include "protocol/command_bodies.h"
#include "protocol/connect_steps.h"
#include "protocol/media_port.h"
#include "protocol/rtsp_reply.h"
#include "protocol/rtsp_requests.h"
#include "protocol/sender_report.h"
#include "protocol/session_mode.h"
#include "protocol/session_state.h"
#include "protocol/session_view.h"
#include "protocol/settings.h"
#include "protocol/window_requests.h"
#include "protocol/worker_thread.h"

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

namespace dvr {

inline constexpr int kMaxChannels = 16;
inline constexpr size_t kTextFieldSize = 260;
inline constexpr size_t kReplyBufferSize = 64 * 1024;
// A handshake reply that has not come this long after its request ends the session with
// "Connection Failed" (channel 0's synchronous reader and the further channels' in the loop).
inline constexpr std::chrono::seconds kHandshakeReplyTimeout{10};
// A connected session whose recorder sends nothing on any channel this long has lost it
// ("Disconnected"): keep-alive replies and sender reports come every second or so.
inline constexpr std::chrono::seconds kSilenceTimeout{10};

// Values of m_last_command: the request whose reply a channel awaits.
enum LastCommand : int32_t {
  CMD_NONE = 0,
  CMD_OPTIONS = 1,
  CMD_DESCRIBE = 2,
  CMD_SETUP = 8,
  CMD_GET_PARAMETER = 16,
  CMD_PLAY = 128,
};

// A text reply of the recorder as a reader framed it: the header through CR LF CR LF and the
// body its Content-Length announces (`body` holds it all; `bodyLength` is the announced length).
struct TextReply {
  std::string_view header;
  std::string_view body;
  size_t bodyLength = 0;
};

// What applying a reply means for the reader that read it.
enum class ReplyEffect {
  Applied,       // stored or logged (or ignored); go on
  LoggedIn,      // a positive login reply of the channel is stored
  PlayAnswered,  // the channel's PLAY was answered
  NoDescription, // a DESCRIBE reply without a description: there is nothing to set up
  LoginRefused,  // the refusal text is stored
  UnknownDevice, // the recorder is of another make (m_last_errno is kUnknownDevice)
  Malformed,     // not the reply the handshake awaits (m_last_errno is kReplyFailed)
};

// The one session engine: a session with a recorder over one TCP connection per channel, the
// handshake, the receive loop, the keep-alive and the teardown. What differs between a live and a
// playback session is the mode it is given (SessionMode); each kind of session owns one engine
// and is its mode. The field and operation names are those of the recorder protocol's design; the
// per-channel tables hold 16 entries and the login reply's channel count says how many are used.
//
// Who touches what:
// - the session inputs: the owner, only while no session runs;
// - channel 0's handshake state: the connection thread until the receive thread starts;
// - sockets, buffers and records of a channel after that: the receive thread, and every sender
//   under the channel's m_sendLock;
// - words other threads read (m_last_errno, clocks, counts): atomics;
// - the status: only the session's own threads (and its start) change it.
class RecorderSession {
public:
  RecorderSession(SessionMode &mode, SessionView &view, MediaPort *media = nullptr);
  ~RecorderSession();
  RecorderSession(const RecorderSession &) = delete;
  RecorderSession &operator=(const RecorderSession &) = delete;

  // Plugs the picture path in (it needs m_last_errno, so it is made after the session). Only
  // while no session runs.
  void setMediaPort(MediaPort *media) { m_media = media; }

  // The four entry fields, each cut to 259 characters.
  void setInputs(const std::string &address, int port, const std::string &id,
                 const std::string &password);

  // Thread control. The connection thread runs the whole session; stopping it tears it down.
  void startTcpCommThread();
  void stopTcpCommThread();
  void startTcpRecvThread();
  void stopTcpRecvThread();
  void startTcpSendThread();
  void stopTcpSendThread();

  // Opening one connection (address text, port): the socket or -1.
  int connectToDvr(const char *address, int port);
  // The one routine every byte to the recorder goes through.
  int tcpSend(int sock, const uint8_t *bytes, int length);

  // Request builders: 0 sent, -1 not sent (-2 for GET_PARAMETER when the session is lost).
  int OPTION(int ch);
  int DESCRIBE(int ch);
  int SETUP(int ch);
  int GET_PARAMETER(int ch, int code);
  int PLAY(int ch);
  // Sets `video` of the channel's live record and sends ASK_LIVETRANSFER, as one request.
  int liveTransfer(int ch, int video);
  int send_rtcp(int ch);
  int ptzControl(int ch, int cmd, int preset);

  // ---- Requests from the window: they return at once and never wait on the network ----
  // Queues a PTZ command for the connection thread to send. False (nothing will be sent) while
  // the channel is in its handshake or no session runs: a request there would take the reply
  // the handshake awaits.
  bool queuePtzControl(int ch, int cmd, int preset);
  // The channels the window's layout shows. Channels past their handshake get the live transfer
  // at once (video off for every one, then on for these), the others once every channel has
  // answered PLAY (video on for the ones shown). Kept across sessions: it is the window's.
  void queueLiveLayout(const ChannelsOnScreen &channels);
  ChannelsOnScreen channelsOnScreen() const { return m_windowRequests.layout(); }
  // Every channel has answered PLAY: video on for the window's layout (live).
  void startLayoutVideoWhenReady() { m_windowRequests.allChannelsPlaying(); }
  // Whether the channel's PLAY has been answered, so that it may take the window's requests.
  bool channelReady(int ch) const;

  // Synchronous reply reader of the handshake.
  int recvRTSP(int ch);

  // Dynamic DNS: 0 m_dvr_addr now holds the recorder's host, -1 failed, -2 redirector error.
  int req_tarvo_ddns(int ch, const char *lowerAddress);

  // The recorder time shown by the live window: the largest sender-report clock over all
  // channels.
  int32_t recorderTime() const;
  // The session's channel count: max_channel of channel 0's login reply, kept within 1..16.
  int channelCount() const;
  std::string errorString() const;
  bool isCommThreadRunning() const { return tcpCommThread.isRunning(); }
  // Whether the connection thread has been asked to stop.
  bool handshakeCancelled() const { return tcpCommThread.isCancelled(); }

  // Where the session is, with its status text and why it ended: the one truth about the
  // connection. Callers read it, wait on it or are told of it; only the session writes it.
  SessionStatus status() const { return m_status.get(); }
  SessionState state() const { return m_status.state(); }
  // Waits until the state is one of `states`; returns the state reached, or the state at the
  // time-out.
  SessionState waitForState(std::initializer_list<SessionState> states,
                            std::chrono::milliseconds timeout) const {
    return m_status.waitFor(states, timeout);
  }
  // Every change of the status from now on, in order (see SessionObserver). After the removal
  // returns, the observer is not called any more.
  void addStatusObserver(SessionObserver *observer) { m_status.addObserver(observer); }
  void removeStatusObserver(SessionObserver *observer) { m_status.removeObserver(observer); }

  // ---- Session inputs ----
  char m_dvr_addr[kTextFieldSize] = {};
  int32_t m_dvr_port = 0;
  char m_dvr_id[kTextFieldSize] = {};
  char m_dvr_pwd[kTextFieldSize] = {};

  // ---- Session-wide state ----
  std::atomic<int32_t> m_last_errno{0};
  std::atomic<int32_t> m_device_s_addr{-1};
  std::atomic<int32_t> m_protVersion{-1};

  // ---- Per-channel state ----
  std::array<std::atomic<int>, kMaxChannels> m_socks;
  int32_t m_ch[kMaxChannels] = {};
  uint32_t m_rtsp_seq[kMaxChannels] = {};
  std::array<std::atomic<int32_t>, kMaxChannels> m_last_command;
  int32_t m_rtp_protocol[kMaxChannels] = {};
  std::array<std::atomic<bool>, kMaxChannels> m_get_parameter;
  int32_t m_islive[kMaxChannels] = {};
  uint8_t m_send_buffer[kMaxChannels][kSendBufferSize] = {};
  char m_session[kMaxChannels][kTextFieldSize] = {};
  SESSION_DESCRIPTION_PROTOCOL m_sdp[kMaxChannels] = {};

  tLOGIN_PARAM m_loginParam[kMaxChannels] = {};
  tLIVE_PARAM m_liveParam[kMaxChannels] = {};
  tLOGDATE_PARAM m_logdateParam[kMaxChannels] = {};
  tSEARCH_PARAM m_searchParam[kMaxChannels] = {};
  tSEARCH_PARAM2 m_searchParam2[kMaxChannels] = {};
  tLOGINFO_PARAM m_loginfoParam[kMaxChannels] = {};
  tPTZ_PARAM m_ptzParam[kMaxChannels] = {};
  tBACKUP_PARAM m_backupParam[kMaxChannels] = {};
  tALARM_PARAM m_alarmParam[kMaxChannels] = {};
  tKEEP_ALIVE m_keepalive[kMaxChannels] = {};
  tEVENT_PARAM m_pe[kMaxChannels] = {};
  // The recorder clock of each channel from its sender reports (Unix seconds). Kept apart from
  // the search record so that the window's clock can read it while the receive thread writes.
  std::array<std::atomic<int32_t>, kMaxChannels> m_dvrClock;
  // The day mask of the last recorded-days reply, read by the calendar on the UI thread.
  std::array<std::atomic<int32_t>, kMaxChannels> m_dayMask;

  // The lock that serializes a channel's requests (build + send + m_last_command), and the
  // GET_PARAMETER builder to call with it held, for a mode that fills a record and sends it as
  // one step.
  std::mutex &sendLock(int ch) { return m_sendLock[static_cast<size_t>(ch)]; }
  int getParameterLocked(int ch, int code);
  MediaPort *mediaPort() const { return m_media; }

private:
  friend class ReceiveLoop;

  // Thread bodies.
  void tcpCommTProc(const WorkerThread &self);
  void tcpRecvTProc(const WorkerThread &self);
  void tcpSendTProc(const WorkerThread &self);

  // Per-channel tables and session-wide fields to their start values.
  void resetSessionState();
  void setErrorString(const std::string &text);
  // Why the session that is tearing down ended (the connection thread, before the teardown).
  SessionEnd endOfSession(bool sequenceDone, const WorkerThread &self) const;

  // ---- The connection sequence, on the connection thread ----
  // Runs the stages in order up to the first one that fails, and reports that one with the
  // mode's failure table. True when every stage is done.
  bool runConnectionSequence(const WorkerThread &self);
  StepOutcome stepDynamicDns(const WorkerThread &self);
  StepOutcome stepConnectChannel0();
  // Channel 0's handshake, one request and its reply at a time, up to the first failure:
  // true when done, else `failedAt` and the outcome say where and how.
  bool runChannel0Handshake(HandshakeRequest &failedAt, StepOutcome &outcome);
  StepOutcome stepFurtherChannels(const WorkerThread &self);
  // The first 80 characters of the address, lower-cased, as the redirector check reads them.
  std::string lowerCasedAddress() const;
  // After the stages: the workers for `count` channels, then the window shows the session as
  // connected.
  void startWorkers(int count);
  void announceConnected();
  // Every channel has answered PLAY: the mode's part, then the keep-alive.
  void allChannelsPlaying();
  // Until the thread is cancelled or the session fails: sends what the window queued.
  void waitWhileHealthy(const WorkerThread &self);
  void sendWindowRequests(const std::vector<WindowRequests::Request> &requests);
  // Whether the window's requests still waiting are to be dropped: the session is ending.
  bool sendingStopped() const;
  // The live transfer of a layout to the channels past their handshake: with `allOffFirst` video
  // off for every one, then on for the channels shown.
  void sendLayoutTransfer(const ChannelsOnScreen &shown, bool allOffFirst);
  // Video on for the window's layout once every channel has answered PLAY (connection thread).
  void startLayoutVideo();
  // The channel's PLAY has been answered (connection thread for channel 0, else receive thread).
  void markPlayAnswered(int ch);
  // Stops the workers, closes every socket abortively and ends in Idle with `end`.
  void teardown(SessionEnd end);
  void stopRenderThread();
  // Closes every channel's socket abortively; all 16 are -1 afterwards.
  void closeAllSockets();

  // ---- The receive loop's steps, on the receive thread ----
  // A PLAY reply on a further channel; `playReplies` counts those the loop has seen.
  void onPlayReply(int ch, int playReplies, int count);
  // An RTCP packet of the video track, read as a sender report.
  void onSenderReport(int ch, const SenderReport &report);
  // A complete RTP packet of the video track.
  void onVideoPacket(int ch, const uint8_t *packet, int length);

  // ---- Replies, the same for channel 0's handshake reader and the receive loop ----
  // Applies a text reply by the request the channel awaits (m_last_command).
  ReplyEffect applyReply(int ch, const TextReply &reply, ReplySource source);
  ReplyEffect applyReplyBody(int ch, const ReplyBody &body, ReplySource source);
  ReplyEffect applyLoginReply(int ch, const ReplyBody &body, ReplySource source);
  // Sends a request of the handshake; the request builders' result.
  int sendHandshakeRequest(int ch, HandshakeRequest request);

  int sendRequestLocked(int ch, int length);
  // Sends the built request; on success the channel awaits `command`'s reply, on failure nothing
  // (and `failure`, a format with the channel number, is logged).
  int sendAwaiting(int ch, int length, int32_t command, const char *failure);
  RequestTarget targetFor(int ch);
  // Stores a positive login reply and counts the channel.
  void storeLogin(int ch, const tLOGIN_PARAM &login);
  // A login was refused or the recorder is of another make: the session ends as refused.
  void noteRefusal(const std::string &text);

  SessionMode &m_mode;
  SessionView &m_view;
  MediaPort *m_media;
  Settings m_settings; // the process-wide settings as they were when the session started
  std::array<std::mutex, kMaxChannels> m_sendLock; // build + send + m_last_command of a channel
  mutable std::mutex m_errorLock;                  // guards m_errorString
  std::string m_errorString;
  uint16_t m_seqSalt; // fixed per session object, OR-ed into the CSeq counters at each start

  SessionStatusCell m_status;
  // Logins of this session (channel 0's in the handshake, the further channels' in the receive
  // loop); every channel has logged in when it reaches the channel count.
  std::atomic<uint32_t> m_connect_success{0};
  // Every channel has answered PLAY and the keep-alive runs: announced once a session.
  std::atomic<bool> m_allPlaying{false};
  std::atomic<bool> m_refused{false}; // this session's login was refused
  WindowRequests m_windowRequests;
  std::array<std::atomic<bool>, kMaxChannels> m_playAnswered;
  // Connection thread: the video-on of the window's layout has gone out for the channels that
  // were ready when every channel had answered PLAY; a channel ready later gets its own, once.
  bool m_layoutStarted = false;
  std::bitset<kMaxChannels> m_videoStarted;
  WorkerThread tcpCommThread;
  WorkerThread tcpRecvThread;
  WorkerThread tcpSendThread;
};

} // namespace dvr
