// Applying the recorder's replies: one function for every text reply, by the request the channel
// awaits, with one for reply bodies and one for login replies. Channel 0's handshake reader and
// the receive loop both hand their replies here; the few differences between the two are the
// reader's (`ReplySource`).
#include "protocol/recorder_session.h"

#include "protocol/dvr_log.h"

#include <algorithm>
#include <chrono>

namespace dvr {

namespace {

// The receive loop keeps at most this much of a description (its track names).
constexpr size_t kDescriptionRead = 1024;

} // namespace

ReplyEffect RecorderSession::applyReply(int ch, const TextReply &reply, ReplySource source) {
  switch (m_last_command[ch].load()) {
  case CMD_OPTIONS: {
    const auto at = reply.header.find("GET_PARAMETER");
    if (at != std::string_view::npos) {
      m_get_parameter[ch].store(true);
      m_protVersion.store(getProtVersion(reply.header.substr(at)));
      if (source == ReplySource::Handshake) {
        dvr_log("%d, %.*s", m_last_command[ch].load(), static_cast<int>(reply.header.size() - at),
                reply.header.data() + at);
      }
    }
    return ReplyEffect::Applied;
  }
  case CMD_DESCRIBE:
    if (reply.bodyLength == 0)
      return ReplyEffect::NoDescription;
    storeAudioTrack(ch, reply.body);
    // Channel 0 names its tracks by their kind, the further channels by their control lines.
    if (source == ReplySource::Handshake) {
      readDescribedTracks(reply.body, TrackNames::Fixed, m_sdp[ch]);
    } else {
      readDescribedTracks(reply.body.substr(0, kDescriptionRead), TrackNames::ControlLines,
                          m_sdp[ch]);
    }
    return ReplyEffect::Applied;
  case CMD_SETUP:
    if (m_rtp_protocol[ch] != 0 && reply.header.find("Session: ") != std::string_view::npos) {
      copyField(m_session[ch], kTextFieldSize, sessionValue(reply.header));
    }
    return ReplyEffect::Applied;
  case CMD_GET_PARAMETER: {
    if (reply.bodyLength == 0)
      return ReplyEffect::Applied;
    const ReplyBody body{reinterpret_cast<const uint8_t *>(reply.body.data()), reply.body.size()};
    if (source == ReplySource::Handshake) {
      dvr_log("<<p>> %.*s", static_cast<int>(body.size), reinterpret_cast<const char *>(body.data));
    }
    return applyReplyBody(ch, body, source);
  }
  case CMD_PLAY:
    markPlayAnswered(ch);
    return ReplyEffect::PlayAnswered;
  default:
    dvr_log("[ ch:%d ] RTSP_UNKNOWN \n", m_ch[ch]);
    return ReplyEffect::Applied;
  }
}

ReplyEffect RecorderSession::applyLoginReply(int ch, const ReplyBody &body, ReplySource source) {
  const int error = body.error();
  dvr_log("[%d] REPLY_LOGIN", ch);
  if (error < 0) {
    dvr_log("Connect failed... error_code : %d", error);
    dvr_log("%s", refusalLogLine(error));
    noteRefusal(refusalText(error));
    return ReplyEffect::LoginRefused;
  }
  tLOGIN_PARAM login{};
  if (!readLoginReply(body, login)) {
    if (source == ReplySource::Handshake) {
      // Channel 0's login gives the channel count every thread relies on: without it, no session.
      dvr_log("Invalid Packet Detected!!!!!!!");
      m_last_errno.store(kReplyFailed);
      return ReplyEffect::Malformed;
    }
    dvr_log("[ ch:%d ] login reply too short", ch);
    return ReplyEffect::Applied;
  }
  if (source == ReplySource::ReceiveLoop && ch == 0) {
    // Channel 0 logged in during the handshake; its record (the channel count, the device
    // type) is read by every thread from then on and must not change under them.
    dvr_log("[ ch:0 ] unexpected login reply ignored");
    return ReplyEffect::Applied;
  }
  dvr_log("[%d]device type : %d\n", ch, login.device_type);
  dvr_log("[%d]oem type : %d\n", ch, login.oem_type);
  if (source == ReplySource::Handshake && login.oem_type != m_settings.expectedOem) {
    m_last_errno.store(kUnknownDevice);
    noteRefusal("Unknown Device");
    return ReplyEffect::UnknownDevice;
  }
  storeLogin(ch, login);
  dvr_log("[ch:%d]connect_success: %u", ch, m_connect_success.load());
  return ReplyEffect::LoggedIn;
}

ReplyEffect RecorderSession::applyReplyBody(int ch, const ReplyBody &body, ReplySource source) {
  if (body.isEventReport()) {
    uint16_t motion = 0;
    if (readEventMotion(body, motion)) {
      dvr_log("motion : 0x%04x\n", motion);
      if (m_pe[ch].motion != motion) {
        m_pe[ch].motion = motion;
        m_motion[ch].store(motion);
      }
      // Without a recorder clock (no sender report yet, or a playback session, whose reports
      // carry the archive's time) the computer's UTC time stands in for the recorder's.
      const int64_t timeMs =
          m_mode.recorderNowMs().value_or(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
      if (m_motionEvents.applyMask(motion, channelCount(), timeMs) > 0 && m_media != nullptr)
        m_media->motionChanged(m_motionEvents.activeMask());
    }
    return ReplyEffect::Applied;
  }
  if (!body.isCommandReply()) {
    if (source == ReplySource::Handshake) {
      // The handshake awaits this very reply; a body that is none cannot stand in for it.
      dvr_log("Invalid Packet Detected!!!!!!!");
      m_last_errno.store(kReplyFailed);
      return ReplyEffect::Malformed;
    }
    return ReplyEffect::Applied;
  }
  const int error = body.error();
  switch (body.code()) {
  case REPLY_LOGIN:
    return applyLoginReply(ch, body, source);
  case REPLY_KEEPALIVE:
    applyKeepAliveReply(body, m_keepalive[ch]);
    return ReplyEffect::Applied;
  case MSG_RTSP_STORLOGDATE: {
    int32_t mask = 0;
    if (!readLogDateReply(body, mask)) {
      dvr_log("[ ch:%d ] recorded-days reply too short", ch);
      return ReplyEffect::Applied;
    }
    m_logdateParam[ch].day_mask = mask;
    m_mode.recordedDays(ch, mask, error);
    return ReplyEffect::Applied;
  }
  case REPLY_ALARMOUT:
    // A reply cut before its result byte reads as 0: the recorder answered and refused nothing.
    m_alarmOutReplies.note(error);
    m_mode.applyModeReply(ch, body, source);
    return ReplyEffect::Applied;
  case REPLY_AUDIOTRANSFER:
    m_audioTransferReplies.note(error);
    m_mode.applyModeReply(ch, body, source);
    return ReplyEffect::Applied;
  case MSG_RTSP_STORLOGINFO:
    applyLogInfoReply(body, m_loginfoParam[ch]);
    dvr_log("MSG_RTSP_STORLOGINFO m_ch = %d error_code = %d \n", m_ch[ch], error);
    return ReplyEffect::Applied;
  default:
    m_mode.applyModeReply(ch, body, source);
    return ReplyEffect::Applied;
  }
}

int RecorderSession::sendHandshakeRequest(int ch, HandshakeRequest request) {
  switch (request) {
  case HandshakeRequest::Options:
    return OPTION(ch);
  case HandshakeRequest::Describe:
    return DESCRIBE(ch);
  case HandshakeRequest::Setup:
    return SETUP(ch);
  case HandshakeRequest::Login:
    return GET_PARAMETER(ch, ASK_LOGIN);
  case HandshakeRequest::LiveOff:
    return liveTransfer(ch, 0);
  case HandshakeRequest::Play:
    return PLAY(ch);
  }
  return -1;
}

} // namespace dvr
