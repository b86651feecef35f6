/*
 * Sends requests to a recorder over one TCP connection per channel, and resets and tears down the
 * state of that session. The queue functions check that a request can go out and put it on
 * m_requests; the connection thread hands the queued values to sendRequests, which turns them into
 * protocol requests. A request is built in its channel's buffer and sent under that channel's
 * m_sendLock, and m_last_command then tells the reader which reply to expect. A negative
 * m_last_errno or a cancelled connection thread stops further queued sends. The tables must be
 * reset before a session uses them, and teardown stops the workers before it closes the sockets.
 */
#include "protocol/recorder_session.h"

#include "protocol/dvr_log.h"
#include "protocol/socket_util.h"

#include <algorithm>
#include <cstring>

namespace dvr {

// The salt is 16 bits of the object's own address above the lowest four, so it stays fixed for the
// object's life and two engines usually count their CSeq from different values.
RecorderSession::RecorderSession(SessionMode &mode, MediaPort *media)
    : m_mode(mode), m_media(media),
      m_seqSalt(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(this) >> 4)),
      m_settings(settings()) {
  // The arrays of atomics have no initialiser in the class, so they get their first values here. A
  // socket of -1 means no connection, and the senders and status queries test for exactly that
  // value.
  for (int i = 0; i < kMaxChannels; ++i) {
    m_socks[i].store(-1);
    m_last_command[i].store(CMD_NONE);
    m_get_parameter[i].store(false);
    m_playAnswered[i].store(false);
    m_motion[i].store(0);
    m_ch[i] = i;
    m_islive[i] = 1;
  }
}

RecorderSession::~RecorderSession() {
  // The connection thread tears everything else down on its way out.
  stopTcpCommThread();
}

void RecorderSession::setInputs(const std::string &address, int port, const std::string &id,
                                const std::string &password) {
  // No lock guards these fields, and targetFor and getParameterLocked read them on the session's
  // threads, so writing them during a session could put a half-changed address or password into a
  // request.
  copyField(m_dvr_addr, sizeof m_dvr_addr, address);
  m_dvr_port = port;
  copyField(m_dvr_id, sizeof m_dvr_id, id);
  copyField(m_dvr_pwd, sizeof m_dvr_pwd, password);
}

void RecorderSession::startTcpCommThread() {
  // Ends a session that still runs, teardown included, so that its final Idle comes before the
  // Connecting set below and cannot overwrite it.
  stopTcpCommThread();
  // Set before the thread runs, so that a caller waiting for the end of this session cannot see
  // the previous session's Idle.
  m_status.set(SessionState::Connecting, "Connecting...");
  tcpCommThread.start(m_mode.traits().connectThread,
                      [this](const WorkerThread &self) { tcpCommTProc(self); });
  // A mode may leave any of these log lines null, and then nothing is logged at that point.
  if (const char *line = m_mode.traits().connectStarted)
    dvr_log("%s", line);
}

void RecorderSession::stopTcpCommThread() { tcpCommThread.stop(); }

void RecorderSession::startTcpRecvThread() {
  if (const char *line = m_mode.traits().receiveStarting)
    dvr_log("%s", line);
  tcpRecvThread.start(m_mode.traits().receiveThread,
                      [this](const WorkerThread &self) { tcpRecvTProc(self); });
}

void RecorderSession::stopTcpRecvThread() {
  if (const char *line = m_mode.traits().receiveStopping)
    dvr_log("%s", line);
  tcpRecvThread.stop();
}

void RecorderSession::startTcpSendThread() {
  tcpSendThread.start("dvr-keepalive", [this](const WorkerThread &self) { tcpSendTProc(self); });
}

void RecorderSession::stopTcpSendThread() { tcpSendThread.stop(); }

int RecorderSession::tcpSend(int sock, const uint8_t *bytes, int length) {
  return tcpSendOn(sock, bytes, length, m_last_errno);
}

// The caller holds the channel's m_sendLock, because the CSeq counter is a plain integer. Each
// call uses up a number, even if the request then does not fit or is not sent. The address is a
// view into m_dvr_addr, so the target is valid only while that field stays as it is.
RequestTarget RecorderSession::targetFor(int ch) {
  RequestTarget t;
  t.address = std::string_view(m_dvr_addr, strnlen(m_dvr_addr, sizeof m_dvr_addr));
  t.port = m_dvr_port;
  t.islive = m_islive[ch];
  t.channel = m_ch[ch];
  t.cseq = ++m_rtsp_seq[ch];
  return t;
}

// Takes the builder's result as `length`: a negative one means that the request did not fit, and
// nothing is sent. The caller holds the channel's lock, which closeAllSockets also takes, so the
// socket read here cannot be closed by it in the middle of the send.
int RecorderSession::sendRequestLocked(int ch, int length) {
  if (length < 0) {
    dvr_log("[ ch:%d ] request does not fit the %zu-byte send buffer", m_ch[ch], kSendBufferSize);
    return -1;
  }
  return tcpSend(m_socks[ch].load(), m_send_buffer[ch], length);
}

// The common end of OPTION, DESCRIBE, SETUP and PLAY, called with the channel's lock held and the
// request already in its buffer. `failure` is a printf format that receives the channel number, so
// it must contain exactly one integer conversion. Any failed send comes back as -1.
int RecorderSession::sendAwaiting(int ch, int length, int32_t command, const char *failure) {
  // Set before the bytes leave: the receive thread may read the reply before this thread runs
  // again, and must read it as the reply to this request.
  m_last_command[ch].store(command);
  if (sendRequestLocked(ch, length) != 0) {
    m_last_command[ch].store(CMD_NONE);
    if (failure != nullptr) {
      dvr_log(failure, m_ch[ch]);
    }
    return -1;
  }
  return 0;
}

int RecorderSession::OPTION(int ch) {
  // The lock covers building and sending together. A second sender on the channel in between would
  // overwrite the shared buffer and change which reply m_last_command announces.
  std::lock_guard guard(m_sendLock[ch]);
  const int length = buildOptionsRequest(m_send_buffer[ch], kSendBufferSize, targetFor(ch));
  return sendAwaiting(ch, length, CMD_OPTIONS, nullptr);
}

int RecorderSession::DESCRIBE(int ch) {
  std::lock_guard guard(m_sendLock[ch]);
  const int length = buildDescribeRequest(m_send_buffer[ch], kSendBufferSize, targetFor(ch));
  return sendAwaiting(ch, length, CMD_DESCRIBE, "[ ch:%d ] DESCRIBE error \n");
}

int RecorderSession::SETUP(int ch) {
  std::lock_guard guard(m_sendLock[ch]);
  SESSION_DESCRIPTION_PROTOCOL &sdp = m_sdp[ch];
  // Only four track slots exist; a recorder that keeps asking for more gets no request.
  if (sdp.cur_field < 0 || sdp.cur_field >= kMaxTracks) {
    m_last_command[ch].store(CMD_NONE);
    dvr_log("[ ch:%d ] SETUP error \n", m_ch[ch]);
    return -1;
  }
  const char *control = sdp.control[sdp.cur_field];
  const int length = buildSetupRequest(m_send_buffer[ch], kSendBufferSize, targetFor(ch),
                                       std::string_view(control, strnlen(control, kControlLength)));
  // Successive calls walk through the tracks of the description: with cur_field 0 the request
  // names control[0] and leaves 1, and once cur_field reaches 4 the check above refuses.
  ++sdp.cur_field;
  return sendAwaiting(ch, length, CMD_SETUP, "[ ch:%d ] SETUP error \n");
}

// For callers that do not hold the channel's lock. Code that has already locked it to fill a
// record calls getParameterLocked instead, since locking a std::mutex twice on one thread is
// undefined behaviour.
int RecorderSession::GET_PARAMETER(int ch, int code) {
  std::lock_guard guard(m_sendLock[ch]);
  return getParameterLocked(ch, code);
}

// Builds the body for `code` from the channel's parameter records and sends it. The records are
// passed by pointer, so the caller must hold the lock from filling its record until this returns;
// otherwise another sender could change the values before they are encoded.
int RecorderSession::getParameterLocked(int ch, int code) {
  if (code == ASK_LOGIN) {
    // The previous login record is emptied before the question goes out, so nothing of an older
    // reply remains if no new one is stored.
    m_loginParam[ch] = tLOGIN_PARAM{};
    dvr_log("[%d]cmd == ASK_LOGIN", ch);
  }
  BodyInputs in;
  in.id = std::string_view(m_dvr_id, strnlen(m_dvr_id, sizeof m_dvr_id));
  in.password = std::string_view(m_dvr_pwd, strnlen(m_dvr_pwd, sizeof m_dvr_pwd));
  in.protVersion = m_protVersion.load();
  // Every channel sends channel 0's session text and number, not its own, here as in PLAY.
  const std::string_view session0(m_session[0], strnlen(m_session[0], kTextFieldSize));
  in.sessionNumber = sessionNumber(session0);
  in.live = &m_liveParam[ch];
  in.logdate = &m_logdateParam[ch];
  in.search = &m_searchParam[ch];
  in.search2 = &m_searchParam2[ch];
  in.loginfo = &m_loginfoParam[ch];
  in.ptz = &m_ptzParam[ch];
  in.backup = &m_backupParam[ch];
  in.alarm = &m_alarmParam[ch];
  uint8_t body[kMaxBodySize];
  const size_t bodyLength = buildCommandBody(code, in, body);

  const int length = buildGetParameterRequest(m_send_buffer[ch], kSendBufferSize, targetFor(ch),
                                              session0, body, bodyLength);
  // As in sendAwaiting: the reply may be read before the send returns.
  const int32_t previous = m_last_command[ch].exchange(CMD_GET_PARAMETER);
  const int rc = sendRequestLocked(ch, length);
  // The two failures leave different states. If the channel was awaiting a PLAY reply (128), a
  // result of -2 puts 128 back and passes -2 on, while any other failure sets the word to 0, so
  // that no reply is awaited.
  if (rc == -2) {
    m_last_command[ch].store(previous);
    return -2;
  }
  if (rc != 0) {
    m_last_command[ch].store(CMD_NONE);
    dvr_log("[ ch:%d ] GET_PARAMETER error \n", m_ch[ch]);
    return -1;
  }
  return 0;
}

int RecorderSession::PLAY(int ch) {
  std::lock_guard guard(m_sendLock[ch]);
  const std::string_view session0(m_session[0], strnlen(m_session[0], kTextFieldSize));
  const int length = buildPlayRequest(m_send_buffer[ch], kSendBufferSize, targetFor(ch), session0);
  return sendAwaiting(ch, length, CMD_PLAY, "[ ch:%d ] PLAY error.\n");
}

int RecorderSession::liveTransfer(int ch, int video) {
  std::lock_guard guard(m_sendLock[ch]);
  // Only the video field changes. The record is shared with sendAudioTransfer, so the audio value
  // that was set last stays in it.
  m_liveParam[ch].video = static_cast<uint8_t>(video);
  return getParameterLocked(ch, ASK_LIVETRANSFER);
}

// Sends four fixed bytes and leaves m_last_command alone, so a reply that is still outstanding is
// read as before. It returns 0 whatever the send gave.
int RecorderSession::send_rtcp(int ch) {
  std::lock_guard guard(m_sendLock[ch]);
  std::memset(m_send_buffer[ch], 0, kSendBufferSize);
  static constexpr uint8_t kProbe[4] = {0x24, 0x01, 0x00, 0x04};
  std::memcpy(m_send_buffer[ch], kProbe, sizeof kProbe);
  tcpSend(m_socks[ch].load(), m_send_buffer[ch], 4);
  return 0;
}

int RecorderSession::ptzControl(int ch, int cmd, int preset) {
  std::lock_guard guard(m_sendLock[ch]);
  // Keeps the low byte and stores its bit pattern in a signed field: 200 is 0xC8 and is stored as
  // -56, and 300 is 0x12C and is stored as 44.
  m_ptzParam[ch].cmd = static_cast<int8_t>(cmd & 0xFF);
  m_ptzParam[ch].preset_num = static_cast<int8_t>(preset & 0xFF);
  dvr_log("PTZ Command: %d", cmd);
  return getParameterLocked(ch, ASK_PTZCONTROL);
}

void RecorderSession::markPlayAnswered(int ch) {
  // The exchange returns the old value, so just the first answered PLAY of a session queues a note
  // and a repeated reply queues none. The flag is already set when the connection thread takes the
  // note, so channelReady holds there.
  if (!m_playAnswered[static_cast<size_t>(ch)].exchange(true)) {
    m_requests.push(ChannelReadyNote{ch});
  }
}

// The range test comes before the table access, so callers may pass any int; the PTZ path relies
// on this and makes no check of its own.
bool RecorderSession::channelReady(int ch) const {
  return ch >= 0 && ch < kMaxChannels && m_playAnswered[static_cast<size_t>(ch)].load();
}

bool RecorderSession::queuePtzControl(int ch, int cmd, int preset) {
  // This is the state at the time of queueing. The session may fail before the request's turn
  // comes, which is why sendRequests tests the channel again.
  if (!channelReady(ch) || !m_status.get().active() || m_last_errno.load() < 0) {
    dvr_log("[ ch:%d ] PTZ Command: %d not sent: the channel is not streaming", ch, cmd);
    return false;
  }
  if (!m_requests.push(PtzRequest{ch, cmd, preset})) {
    dvr_log("[ ch:%d ] PTZ Command: %d dropped: %zu requests wait already", ch, cmd,
            SessionRequests::kMaxPending);
    return false;
  }
  return true;
}

void RecorderSession::queueLiveLayout(const ChannelsOnScreen &channels, LayoutSwitch how) {
  m_requests.setLayout(channels, how);
}

bool RecorderSession::queueSearchTransfer(const SearchTransferRequest &request) {
  // Unlike a PTZ command, a transport command does not need an answered PLAY, only an active
  // status, so it can be queued while the session is still being set up.
  if (!m_status.get().active())
    return false; // nothing to send it on; a new session starts paused anyway
  if (!m_requests.push(request)) {
    dvr_log("search transfer %d dropped: %zu requests wait already", request.code,
            SessionRequests::kMaxPending);
    return false;
  }
  return true;
}

bool RecorderSession::queueRecordedDays(int32_t month) {
  if (!m_status.get().active())
    return false;
  if (!m_requests.push(RecordedDaysRequest{month})) {
    dvr_log("recorded-days query dropped: %zu requests wait already", SessionRequests::kMaxPending);
    return false;
  }
  return true;
}

bool RecorderSession::queueAlarmOut(int ch, bool on) {
  // `ch` is an output number that travels in one byte, so 0 to 255 is allowed and it is not
  // limited to the 16 connections; 256 would otherwise be sent as 0. Readiness is tested on
  // channel 0, which carries the command.
  if (ch < 0 || ch > 0xFF || !channelReady(0) || !m_status.get().active() ||
      m_last_errno.load() < 0) {
    dvr_log("alarm output %d %s not sent: the session is not streaming", ch, on ? "on" : "off");
    return false;
  }
  if (!m_requests.push(AlarmOutRequest{ch, on})) {
    dvr_log("alarm output %d dropped: %zu requests wait already", ch, SessionRequests::kMaxPending);
    return false;
  }
  return true;
}

bool RecorderSession::queueAudioTransfer(int ch, bool on) {
  const char *state = on ? "on" : "off";
  if (ch < 0 || ch >= kMaxChannels || !channelReady(ch) || !m_status.get().active() ||
      m_last_errno.load() < 0) {
    dvr_log("sound of channel %d %s not sent: the channel is not streaming", ch, state);
    return false;
  }
  // Only switching on needs a track; switching off is not refused for lack of one.
  if (on && !audioTrack(ch)) {
    dvr_log("sound of channel %d on not sent: its description has no audio track", ch);
    return false;
  }
  if (!m_requests.push(AudioTransferRequest{ch, on})) {
    dvr_log("sound of channel %d %s dropped: %zu requests wait already", ch, state,
            SessionRequests::kMaxPending);
    return false;
  }
  return true;
}

std::optional<AudioTrack> RecorderSession::audioTrack(int ch) const {
  if (ch < 0 || ch >= kMaxChannels)
    return std::nullopt;
  std::lock_guard guard(m_audioTrackLock);
  // The track is copied while the lock is held, so the caller's value stays valid when the receive
  // thread stores a new description.
  return m_audioTrack[static_cast<size_t>(ch)];
}

// `ch` must be 0 to 15, as it is not checked here. Parsing and logging happen before the lock is
// taken, so readers wait only for the assignment. A description without audio stores nullopt and
// so replaces a track found earlier.
void RecorderSession::storeAudioTrack(int ch, std::string_view description) {
  std::optional<AudioTrack> track = readAudioTrack(description);
  if (track && !track->playable()) {
    dvr_log("[ ch:%d ] audio track not playable: %s", ch, track->problem);
  }
  std::lock_guard guard(m_audioTrackLock);
  m_audioTrack[static_cast<size_t>(ch)] = track;
}

bool RecorderSession::sendingStopped() const {
  // Each send may wait seconds for a recorder that stopped reading: a Disconnect or a failure
  // must not wait for the rest of a layout's requests as well.
  return handshakeCancelled() || m_last_errno.load() < 0;
}

void RecorderSession::sendRequests(const std::vector<SessionRequest> &requests) {
  for (const SessionRequest &r : requests) {
    // Tested before every request, so the rest of the batch is dropped as soon as the session is
    // ending.
    if (sendingStopped()) {
      return;
    }
    if (const auto *ptz = std::get_if<PtzRequest>(&r)) {
      // Ready when queued; after the session's end the sockets are closed and nothing leaves.
      if (channelReady(ptz->channel))
        ptzControl(ptz->channel, ptz->cmd, ptz->preset);
    } else if (const auto *layout = std::get_if<LayoutRequest>(&r)) {
      sendLayoutTransfer(layout->channels, layout->how);
    } else if (const auto *transfer = std::get_if<SearchTransferRequest>(&r)) {
      sendSearchTransfer(*transfer);
    } else if (const auto *days = std::get_if<RecordedDaysRequest>(&r)) {
      sendRecordedDaysQuery(*days);
    } else if (const auto *alarm = std::get_if<AlarmOutRequest>(&r)) {
      sendAlarmOut(*alarm);
    } else if (const auto *sound = std::get_if<AudioTransferRequest>(&r)) {
      sendAudioTransfer(*sound);
    } else if (std::holds_alternative<AllChannelsPlayingNote>(r)) {
      // From now on a ChannelReadyNote starts video by itself. One that came earlier needs no
      // action, because this call covers every shown channel that is ready by now.
      m_layoutStarted = true;
      startLayoutVideo();
    } else if (std::holds_alternative<ChannelReadyNote>(r)) {
      // Its PLAY reply may come after the one that completed the logins.
      if (m_layoutStarted)
        startLayoutVideo();
    }
  }
}

void RecorderSession::sendSearchTransfer(const SearchTransferRequest &request) {
  std::lock_guard guard(m_sendLock[0]);
  // Filling the records and sending happen under one hold of the lock, so a second command cannot
  // replace the values in between. The protocol version decides how the two records are filled.
  fillSearchTransferRecords(request, isSearchTransfer2(m_protVersion.load()), m_searchParam[0],
                            m_searchParam2[0]);
  getParameterLocked(0, ASK_SEARCHTRANSFER);
}

void RecorderSession::sendRecordedDaysQuery(const RecordedDaysRequest &request) {
  std::lock_guard guard(m_sendLock[0]);
  m_logdateParam[0].month = request.month;
  dvr_log("ASK LOG DATE : %lu", static_cast<unsigned long>(static_cast<uint32_t>(request.month)));
  getParameterLocked(0, ASK_STORLOGDATE);
}

void RecorderSession::sendAlarmOut(const AlarmOutRequest &request) {
  std::lock_guard guard(m_sendLock[0]);
  // Cleared first, so no field of an earlier alarm command goes out with this one.
  m_alarmParam[0] = tALARM_PARAM{};
  m_alarmParam[0].channel = static_cast<uint8_t>(request.channel);
  m_alarmParam[0].onoff = request.on ? 1 : 0;
  dvr_log("ASK_ALARMOUT channel %d %s", request.channel, request.on ? "on" : "off");
  getParameterLocked(0, ASK_ALARMOUT);
}

void RecorderSession::sendAudioTransfer(const AudioTransferRequest &request) {
  const int ch = request.channel;
  // The request passed these tests when it was queued, but the connection may have closed since.
  if (!channelReady(ch) || m_socks[static_cast<size_t>(ch)].load() == -1)
    return;
  std::lock_guard guard(m_sendLock[ch]);
  m_liveParam[ch].audio = request.on ? 1 : 0;
  dvr_log("[ ch:%d ] ASK_AUDIOTRANSFER %s", m_ch[ch], request.on ? "on" : "off");
  getParameterLocked(ch, ASK_AUDIOTRANSFER);
}

void RecorderSession::startLayoutVideo() {
  // Each channel shown gets its video-on once, as soon as it is past its handshake.
  const ChannelsOnScreen layout = m_requests.layout();
  for (int i = 0; i < layout.count && !sendingStopped(); ++i) {
    const int ch = layout.channel[static_cast<size_t>(i)];
    // With channels 2 and 5 shown and only 2 ready, the first call switches on 2. When the note
    // for 5 arrives, the bit of 2 makes the loop pass over it and only 5 is switched on.
    if (channelReady(ch) && !m_videoStarted.test(static_cast<size_t>(ch))) {
      // Set even if the socket is closed, so the channel is not tried again in this session.
      m_videoStarted.set(static_cast<size_t>(ch));
      if (m_socks[static_cast<size_t>(ch)].load() != -1)
        switchVideo(ch, true);
    }
  }
}

// Works in two passes, all the offs before the ons. If video is on for 0 and 1 and the layout
// becomes 1 and 2, OnlyChanges switches 0 off, leaves 1 alone and switches 2 on; AllOffFirst
// switches every ready, connected channel off and then 1 and 2 on. A channel still in its
// handshake is passed over here and gets its video from startLayoutVideo.
void RecorderSession::sendLayoutTransfer(const ChannelsOnScreen &shown, LayoutSwitch how) {
  for (int ch = 0; ch < kMaxChannels && !sendingStopped(); ++ch) {
    const bool off = how == LayoutSwitch::AllOffFirst ||
                     (m_videoOn.test(static_cast<size_t>(ch)) && !shown.contains(ch));
    if (off && channelReady(ch) && m_socks[static_cast<size_t>(ch)].load() != -1)
      switchVideo(ch, false);
  }
  for (int i = 0; i < shown.count && !sendingStopped(); ++i) {
    const int ch = shown.channel[static_cast<size_t>(i)];
    const bool on = how == LayoutSwitch::AllOffFirst || !m_videoOn.test(static_cast<size_t>(ch));
    if (on && channelReady(ch) && m_socks[static_cast<size_t>(ch)].load() != -1)
      switchVideo(ch, true);
  }
}

void RecorderSession::switchVideo(int ch, bool on) {
  liveTransfer(ch, on ? 1 : 0);
  // Records what was asked for, whatever the send returned. The bitset has no lock and belongs to
  // the connection thread.
  m_videoOn.set(static_cast<size_t>(ch), on);
}

int RecorderSession::channelCount() const {
  // The result can bound a loop over the 16-entry tables whatever the recorder reported: 0 gives 1
  // and 32 gives 16.
  return std::clamp<int>(m_loginParam[0].max_channel, 1, kMaxChannels);
}

std::string RecorderSession::address() const {
  return std::string(m_dvr_addr, strnlen(m_dvr_addr, sizeof m_dvr_addr));
}

std::string RecorderSession::id() const {
  return std::string(m_dvr_id, strnlen(m_dvr_id, sizeof m_dvr_id));
}

bool RecorderSession::channelConnected(int ch) const {
  return ch >= 0 && ch < kMaxChannels && m_socks[static_cast<size_t>(ch)].load() != -1;
}

uint16_t RecorderSession::motionMask(int ch) const {
  return ch >= 0 && ch < kMaxChannels ? m_motion[static_cast<size_t>(ch)].load() : 0;
}

std::string RecorderSession::errorString() const {
  std::lock_guard guard(m_errorLock);
  return m_errorString;
}

void RecorderSession::setErrorString(const std::string &text) {
  std::lock_guard guard(m_errorLock);
  // Longer texts are cut: of 300 characters the first 255 remain.
  m_errorString = text.substr(0, 255);
}

// Must run before the session opens its first connection, and after the sockets of the previous
// one are closed: the socket entries are overwritten with -1 without being closed, so an open
// descriptor would be lost.
void RecorderSession::resetSessionState() {
  m_settings = settings();
  m_last_errno.store(0);
  setErrorString("");
  for (int i = 0; i < kMaxChannels; ++i) {
    // A window may build a request on the channel at any moment (a layout change, a calendar
    // query); it finds the channel either as it was or as it starts, never half reset.
    std::lock_guard guard(m_sendLock[i]);
    m_socks[i].store(-1);
    m_ch[i] = i;
    // The counter is salted, not restarted, and an OR cannot lower it. With salt 240 a counter of
    // 0 becomes 240 and the first request carries 241; if the next session starts at 245, it stays
    // 245 and goes on with 246.
    m_rtsp_seq[i] |= m_seqSalt;
    m_last_command[i].store(CMD_NONE);
    m_rtp_protocol[i] = 1;
    m_get_parameter[i].store(false);
    m_islive[i] = m_mode.traits().channelMode;
    std::memset(m_send_buffer[i], 0, kSendBufferSize);
    std::memset(m_session[i], 0, kTextFieldSize);
    m_sdp[i] = SESSION_DESCRIPTION_PROTOCOL{};
    m_loginParam[i] = tLOGIN_PARAM{};
    m_liveParam[i] = tLIVE_PARAM{};
    m_logdateParam[i] = tLOGDATE_PARAM{};
    m_searchParam[i] = tSEARCH_PARAM{};
    m_searchParam2[i] = tSEARCH_PARAM2{};
    m_loginfoParam[i] = tLOGINFO_PARAM{};
    m_ptzParam[i] = tPTZ_PARAM{};
    m_backupParam[i] = tBACKUP_PARAM{};
    m_alarmParam[i] = tALARM_PARAM{};
    m_keepalive[i] = tKEEP_ALIVE{};
    m_pe[i] = tEVENT_PARAM{};
    m_playAnswered[i].store(false);
    m_motion[i].store(0);
  }
  {
    // The tracks have a lock of their own because audioTrack may be called from any thread and
    // does not take the channel locks.
    std::lock_guard guard(m_audioTrackLock);
    m_audioTrack.fill(std::nullopt);
  }
  // Drops requests left from the previous session. The window's layout is kept, and
  // startLayoutVideo reads it again for the new one.
  m_requests.clearPending();
  m_motionEvents.reset();
  m_layoutStarted = false;
  m_videoStarted.reset();
  m_videoOn.reset();
  m_device_s_addr.store(-1);
  m_connect_success.store(0);
  m_allPlaying.store(false);
  m_refused.store(false);
  if (m_media) {
    m_media->resetSession();
  }
}

void RecorderSession::closeAllSockets() {
  for (int i = 0; i < kMaxChannels; ++i) {
    std::lock_guard guard(m_sendLock[i]);
    // The entry becomes -1 before the socket is closed, and the lock waits for a send in progress.
    // A later sender therefore finds -1 and not a descriptor number the system may have given to
    // something else. A second call finds nothing to close.
    const int sock = m_socks[i].exchange(-1);
    if (sock != -1) {
      closeAbortive(sock);
      dvr_log("close socket - %d", i);
    }
  }
}

void RecorderSession::stopRenderThread() {
  if (m_media == nullptr)
    return;
  if (const char *line = m_mode.traits().renderStopping)
    dvr_log("%s", line);
  m_media->stopRenderThread();
}

// Runs on the connection thread as the last part of a session, and each step relies on the one
// before: the workers stop first, then the decoders, then the sockets close, and the status
// changes last.
void RecorderSession::teardown(SessionEnd end) {
  m_status.set(SessionState::TearingDown, nullptr);
  m_mode.teardownStarting();
  // The picture path's threads read what the receive thread writes: live stops the writer first,
  // playback its one render thread (which decodes) first.
  if (m_mode.traits().renderStopsFirst) {
    stopRenderThread();
    stopTcpSendThread();
    stopTcpRecvThread();
  } else {
    stopTcpRecvThread();
    stopTcpSendThread();
    stopRenderThread();
  }
  if (m_media) {
    m_media->stopDecoderThreads();
    // Nothing reports motion any more: no tile keeps a mark of the session that ended.
    m_media->motionChanged(0);
  }
  // Closed after the receive and keep-alive threads have been stopped, since both work on these
  // sockets.
  closeAllSockets();
  for (auto &keepalive : m_keepalive) {
    keepalive = tKEEP_ALIVE{};
  }
  m_mode.teardownDone();
  // The local copy keeps the characters alive while the status is set from its pointer. Without an
  // error text the session ends as "Disconnected".
  const std::string text = errorString();
  // Idle comes last because a caller waiting for it may start the next session at once; the
  // sockets and the mode's own cleanup must be finished by then.
  m_status.set(SessionState::Idle, text.empty() ? "Disconnected" : text.c_str(), end,
               m_last_errno.load());
}

} // namespace dvr
