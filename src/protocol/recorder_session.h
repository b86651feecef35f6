#pragma once

#include "protocol/audio_track.h"
#include "protocol/channel_handshake.h"
#include "protocol/command_bodies.h"
#include "protocol/connect_steps.h"
#include "protocol/media_port.h"
#include "protocol/motion_events.h"
#include "protocol/reply_tally.h"
#include "protocol/rtsp_reply.h"
#include "protocol/rtsp_requests.h"
#include "protocol/sender_report.h"
#include "protocol/session_mode.h"
#include "protocol/session_requests.h"
#include "protocol/session_state.h"
#include "protocol/settings.h"
#include "protocol/worker_thread.h"

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
// - words other threads read (m_last_errno, sockets, counts): atomics;
// - the status: only the session's own threads (and its start) change it;
// - what the window and the modes ask for: values on the request queue, sent by the connection
//   thread.
// The fields below are grouped by the thread that owns them.
class RecorderSession {
public:
  explicit RecorderSession(SessionMode &mode, MediaPort *media = nullptr);
  ~RecorderSession();
  RecorderSession(const RecorderSession &) = delete;
  RecorderSession &operator=(const RecorderSession &) = delete;

  // Plugs the picture path in (it needs the failure word, so it is made after the session). Only
  // while no session runs.
  void setMediaPort(MediaPort *media) { m_media = media; }
  MediaPort *mediaPort() const { return m_media; }

  // The four entry fields, each cut to 259 characters. Only while no session runs.
  void setInputs(const std::string &address, int port, const std::string &id,
                 const std::string &password);

  // The connection thread runs the whole session; stopping it tears it down and returns once the
  // session has ended.
  void startTcpCommThread();
  void stopTcpCommThread();
  bool isCommThreadRunning() const { return tcpCommThread.isRunning(); }

  // ---- Status: the one truth about the connection ----
  // Where the session is, with its status text and why it ended. Callers read it, wait on it or
  // are told of it; only the session writes it.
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

  // ---- Requests: values queued for the connection thread; they return at once ----
  // A PTZ command. False (nothing will be sent) while the channel is in its handshake or no
  // session runs: a request there would take the reply the handshake awaits.
  bool queuePtzControl(int ch, int cmd, int preset);
  // The channels the window's layout shows. Channels past their handshake get the live transfer
  // at once (video off for every one, then on for these), the others once every channel has
  // answered PLAY (video on for the ones shown). Kept across sessions: it is the window's.
  // OnlyChanges leaves a channel shown before and after alone (several windows share the
  // connection: one window's change must not blink another's tiles).
  void queueLiveLayout(const ChannelsOnScreen &channels,
                       LayoutSwitch how = LayoutSwitch::AllOffFirst);
  ChannelsOnScreen channelsOnScreen() const { return m_requests.layout(); }
  // A transport command or a recorded-days query on channel 0. False (nothing will be sent) when
  // no session is being set up or runs, or too many requests wait.
  bool queueSearchTransfer(const SearchTransferRequest &request);
  bool queueRecordedDays(int32_t month);
  // An alarm output on or off, on channel 0's connection once its PLAY has been answered. False
  // (nothing will be sent) before that, after the session, or when too many requests wait. The
  // reply is counted in alarmOutReplies().
  bool queueAlarmOut(int ch, bool on);
  // The channel's sound on or off (ASK_AUDIOTRANSFER on the channel's connection) once its PLAY
  // has been answered. False (nothing will be sent) before that, after the session, when too many
  // requests wait, or, to switch on, when the channel's description has no audio track. The reply
  // is counted in audioTransferReplies().
  bool queueAudioTransfer(int ch, bool on);
  // Every channel has answered PLAY: video on for the window's layout (the live mode).
  void startLayoutVideoWhenReady() { m_requests.push(AllChannelsPlayingNote{}); }

  // ---- What windows, dvr-cli and the modes read ----
  // The session's channel count: max_channel of channel 0's login reply, kept within 1..16.
  int channelCount() const;
  // Channel 0's login reply: the recorder's make, type, channels, rights and web port. Set in
  // channel 0's handshake; it does not change while the session runs.
  tLOGIN_PARAM login() const { return m_loginParam[0]; }
  int32_t protocolVersion() const { return m_protVersion.load(); }
  // The inputs as the session used them (a dynamic-DNS lookup replaces the typed address).
  std::string address() const;
  int port() const { return m_dvr_port; }
  std::string id() const;
  // Whether the channel's connection is open, and whether its PLAY has been answered, so that it
  // may take requests.
  bool channelConnected(int ch) const;
  bool channelReady(int ch) const;
  // The channel's number as its requests and log lines carry it (m_ch).
  int channelLabel(int ch) const { return ch >= 0 && ch < kMaxChannels ? m_ch[ch] : ch; }
  // The motion mask of the event report last read on the channel's connection.
  uint16_t motionMask(int ch) const;
  // Motion starts and ends of the recorder's channels, from every event report of the session.
  const MotionEvents &motionEvents() const { return m_motionEvents; }
  // The recorder's answers to alarm-output commands (their result bytes).
  const ReplyTally &alarmOutReplies() const { return m_alarmOutReplies; }
  // The recorder's answers to sound on/off commands (their result bytes).
  const ReplyTally &audioTransferReplies() const { return m_audioTransferReplies; }
  // The audio track of the channel's description, once its DESCRIBE has been answered this
  // session; nullopt when the description has none (or before). Any thread.
  std::optional<AudioTrack> audioTrack(int ch) const;
  std::string errorString() const;
  // The session's failure word (m_last_errno): 0 while healthy, negative once any thread has met
  // a failure. The picture path's threads read it and wind down.
  const std::atomic<int32_t> &failureWord() const { return m_last_errno; }

  // ---- The recorder protocol's own operations, for the session's threads and the tests ----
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
  // Synchronous reply reader of the handshake.
  int recvRTSP(int ch);
  // Dynamic DNS: 0 m_dvr_addr now holds the recorder's host, -1 failed, -2 redirector error.
  int req_tarvo_ddns(int ch, const char *lowerAddress);

private:
  friend class ReceiveLoop;
  friend struct SessionTestAccess; // the tests' and fuzzers' way to a channel's state

  // Thread bodies and the workers' control.
  void tcpCommTProc(const WorkerThread &self);
  void tcpRecvTProc(const WorkerThread &self);
  void tcpSendTProc(const WorkerThread &self);
  void startTcpRecvThread();
  void stopTcpRecvThread();
  void startTcpSendThread();
  void stopTcpSendThread();
  // Whether the connection thread has been asked to stop.
  bool handshakeCancelled() const { return tcpCommThread.isCancelled(); }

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
  // After the stages: the workers for `count` channels, then the session is connected.
  void startWorkers(int count);
  void announceConnected();
  // Every channel has answered PLAY: the mode's part, then the keep-alive.
  void allChannelsPlaying();
  // Until the thread is cancelled or the session fails: sends the queued requests.
  void waitWhileHealthy(const WorkerThread &self);
  void sendRequests(const std::vector<SessionRequest> &requests);
  void sendSearchTransfer(const SearchTransferRequest &request);
  void sendRecordedDaysQuery(const RecordedDaysRequest &request);
  void sendAlarmOut(const AlarmOutRequest &request);
  void sendAudioTransfer(const AudioTransferRequest &request);
  // The reader of the channel's DESCRIBE reply keeps its audio track.
  void storeAudioTrack(int ch, std::string_view description);
  // Whether the requests still waiting are to be dropped: the session is ending.
  bool sendingStopped() const;
  // The live transfer of a layout to the channels past their handshake: with `allOffFirst` video
  // off for every one, then on for the channels shown.
  void sendLayoutTransfer(const ChannelsOnScreen &shown, LayoutSwitch how);
  // Video on or off for one channel, remembered in m_videoOn.
  void switchVideo(int ch, bool on);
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

  int getParameterLocked(int ch, int code);
  int sendRequestLocked(int ch, int length);
  // Sends the built request; on success the channel awaits `command`'s reply, on failure nothing
  // (and `failure`, a format with the channel number, is logged).
  int sendAwaiting(int ch, int length, int32_t command, const char *failure);
  RequestTarget targetFor(int ch);
  // Stores a positive login reply and counts the channel.
  void storeLogin(int ch, const tLOGIN_PARAM &login);
  // A login was refused or the recorder is of another make: the session ends as refused.
  void noteRefusal(const std::string &text);

  // ---- Set at construction ----
  SessionMode &m_mode;
  MediaPort *m_media; // set by the owner while no session runs
  uint16_t m_seqSalt; // fixed per session object, OR-ed into the CSeq counters at each start

  // ---- The owner's, while no session runs; read by the session's threads ----
  char m_dvr_addr[kTextFieldSize] = {}; // the dynamic-DNS stage replaces it (connection thread)
  int32_t m_dvr_port = 0;
  char m_dvr_id[kTextFieldSize] = {};
  char m_dvr_pwd[kTextFieldSize] = {};
  Settings m_settings; // the process-wide settings as they were when the session started

  // ---- Words any thread reads ----
  std::atomic<int32_t> m_last_errno{0};
  std::atomic<int32_t> m_device_s_addr{-1};
  std::atomic<int32_t> m_protVersion{-1};
  std::array<std::atomic<int>, kMaxChannels> m_socks;
  std::array<std::atomic<int32_t>, kMaxChannels> m_last_command;
  std::array<std::atomic<bool>, kMaxChannels> m_get_parameter;
  std::array<std::atomic<bool>, kMaxChannels> m_playAnswered;
  std::array<std::atomic<uint16_t>, kMaxChannels> m_motion; // of the last event report
  // Logins of this session (channel 0's in the handshake, the further channels' in the receive
  // loop); every channel has logged in when it reaches the channel count.
  std::atomic<uint32_t> m_connect_success{0};
  std::atomic<bool> m_allPlaying{false}; // announced once a session
  std::atomic<bool> m_refused{false};    // this session's login was refused
  mutable std::mutex m_errorLock;        // guards m_errorString
  std::string m_errorString;
  SessionStatusCell m_status;
  SessionRequests m_requests;
  MotionEvents m_motionEvents;  // the receive thread adds, anyone reads
  ReplyTally m_alarmOutReplies; // the receive thread notes, anyone waits
  ReplyTally m_audioTransferReplies;
  mutable std::mutex m_audioTrackLock; // guards m_audioTrack
  std::array<std::optional<AudioTrack>, kMaxChannels> m_audioTrack;

  // ---- A channel's senders, under its m_sendLock: build + send + m_last_command ----
  std::array<std::mutex, kMaxChannels> m_sendLock;
  int32_t m_ch[kMaxChannels] = {};
  uint32_t m_rtsp_seq[kMaxChannels] = {};
  int32_t m_islive[kMaxChannels] = {};
  uint8_t m_send_buffer[kMaxChannels][kSendBufferSize] = {};
  tLIVE_PARAM m_liveParam[kMaxChannels] = {};
  tLOGDATE_PARAM m_logdateParam[kMaxChannels] = {}; // day_mask: the receive thread's
  tSEARCH_PARAM m_searchParam[kMaxChannels] = {};
  tSEARCH_PARAM2 m_searchParam2[kMaxChannels] = {};
  tPTZ_PARAM m_ptzParam[kMaxChannels] = {};
  tBACKUP_PARAM m_backupParam[kMaxChannels] = {};
  tALARM_PARAM m_alarmParam[kMaxChannels] = {};

  // ---- The reader of a channel's replies: the connection thread during channel 0's handshake,
  //      then the receive thread. Senders read m_session[0] once it is set (before PLAY). ----
  int32_t m_rtp_protocol[kMaxChannels] = {};
  char m_session[kMaxChannels][kTextFieldSize] = {};
  SESSION_DESCRIPTION_PROTOCOL m_sdp[kMaxChannels] = {};
  tLOGIN_PARAM m_loginParam[kMaxChannels] = {}; // channel 0's is read by every thread once set
  tLOGINFO_PARAM m_loginfoParam[kMaxChannels] = {};
  tKEEP_ALIVE m_keepalive[kMaxChannels] = {};
  tEVENT_PARAM m_pe[kMaxChannels] = {};

  // ---- The connection thread's: the video-on of the window's layout has gone out for the
  //      channels that were ready when every channel had answered PLAY; a channel ready later
  //      gets its own, once ----
  bool m_layoutStarted = false;
  std::bitset<kMaxChannels> m_videoStarted;
  std::bitset<kMaxChannels> m_videoOn; // the last live transfer each channel was sent

  WorkerThread tcpCommThread;
  WorkerThread tcpRecvThread;
  WorkerThread tcpSendThread;
};

} // namespace dvr
