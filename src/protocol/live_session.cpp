#include "protocol/live_session.h"

#include "protocol/dvr_log.h"

namespace dvr {

LiveSession::LiveSession(SessionView &view, MediaPort *media) : m_recorder(*this, view, media) {}

LiveSession::~LiveSession() {
  // The connection thread calls this mode until it has torn everything down.
  m_recorder.stopTcpCommThread();
}

const SessionModeTraits &LiveSession::traits() const {
  static const SessionModeTraits kLive = [] {
    SessionModeTraits t;
    t.channelMode = 1;
    t.decoderThreads = true;
    t.connectThread = "dvr-connect";
    t.receiveThread = "dvr-receive";
    t.connectedStatus = "Receiving DVR Time...";
    t.connectThreadBegins = "tcpCommTProc start";
    t.connectThreadEnds = "End tcpCommThread!\n ";
    t.receiveEnds = "End tcpRecvThread!\n";
    t.describeNotSent = "Failed tcpSend - DESCRIBE\n";
    return t;
  }();
  return kLive;
}

StepFailure LiveSession::stepFailure(ConnectStage stage, StepOutcome outcome) const {
  return liveStepFailure(stage, outcome);
}

void LiveSession::noteStepFailure(const char *line, const std::string &address) {
  if (line != nullptr)
    dvr_log(line, address.c_str());
}

void LiveSession::allChannelsPlaying() {
  // Video on for the channels the window shows, sent by the connection thread in turn with the
  // window's own layout changes.
  m_recorder.startLayoutVideoWhenReady();
}

bool LiveSession::takesClockFrom(const SenderReport &) const {
  // Any RTCP packet of the video track is taken for a report: the recorder sends no other.
  return true;
}

void LiveSession::applyModeReply(int ch, const ReplyBody &body, ReplySource source) {
  RecorderSession &s = m_recorder;
  const int error = body.error();
  switch (body.code()) {
  case REPLY_LIVETRANSFER:
    if (source == ReplySource::Handshake) {
      dvr_log("######### RELPY_RTSP_LIVETRANSFER ch = %d error_code = %d\n", s.m_ch[ch], error);
    } else {
      dvr_log("REPLY_LIVETRANSFER m_ch = %d error_code = %d \n", s.m_ch[ch], error);
    }
    return;
  case MSG_RTSP_SEARCHTRANSFER:
    dvr_log("MSG_RTSP_SEARCHTRANSFER m_ch = %d error_code = %d \n", s.m_ch[ch], error);
    return;
  case MSG_RTSP_PTZCONTROL:
    dvr_log("MSG_RTSP_PTZCONTROL m_ch = %d error_code = %d \n", s.m_ch[ch], error);
    return;
  case REPLY_AUDIOTRANSFER:
    dvr_log("REPLY_AUDIOTRANSFER m_ch = %d error_code = %d \n", s.m_ch[ch], error);
    return;
  case MSG_RTSP_STORLOGDATE: {
    int32_t mask = 0;
    if (readLogDateReply(body, mask)) {
      s.m_logdateParam[ch].day_mask = mask;
      s.m_dayMask[ch].store(mask);
    }
    dvr_log("MSG_RTSP_STORLOGDATE m_ch = %d error_code = %d \n", s.m_ch[ch], error);
    return;
  }
  case REPLY_ALARMOUT:
    dvr_log("REPLY_ALARMOUT \n");
    return;
  default:
    return;
  }
}

} // namespace dvr
