#include "protocol/live_session.h"

#include "protocol/dvr_log.h"

#include <algorithm>
#include <chrono>

namespace dvr {

namespace {
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
} // namespace

LiveSession::LiveSession(MediaPort *media) : m_recorder(*this, media) {}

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

void LiveSession::sessionStarting() {
  // A new session may reach another recorder (or the same one, reset): its clock is unknown until
  // its first report. The clock shows the latest channel's time, so one left from before would
  // stand in for a recorder whose clock is behind it.
  m_clockOffsetMs.store(0, std::memory_order_relaxed);
  for (auto &clock : m_dvrClock)
    clock.store(0, std::memory_order_relaxed);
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

void LiveSession::senderReport(int ch, const SenderReport &report) {
  // Any RTCP packet of the video track is taken for a report: the recorder sends no other.
  m_dvrClock[static_cast<size_t>(ch)].store(report.unixSeconds(), std::memory_order_relaxed);
  const int64_t reportMs = int64_t{report.unixSeconds()} * 1000 +
                           static_cast<int64_t>((uint64_t{report.ntpFraction} * 1000) >> 32);
  m_clockOffsetMs.store(reportMs - steadyMs(), std::memory_order_relaxed);
}

std::optional<int64_t> LiveSession::recorderNowMs() const {
  const int64_t offset = m_clockOffsetMs.load(std::memory_order_relaxed);
  if (offset == 0)
    return std::nullopt;
  return steadyMs() + offset;
}

void LiveSession::recordedDays(int ch, int32_t, int error) {
  dvr_log("MSG_RTSP_STORLOGDATE m_ch = %d error_code = %d \n", m_recorder.channelLabel(ch), error);
}

int32_t LiveSession::recorderTime() const {
  int32_t latest = 0;
  for (const auto &clock : m_dvrClock)
    latest = std::max(latest, clock.load(std::memory_order_relaxed));
  return latest;
}

void LiveSession::applyModeReply(int ch, const ReplyBody &body, ReplySource source) {
  const int error = body.error();
  const int label = m_recorder.channelLabel(ch);
  switch (body.code()) {
  case REPLY_LIVETRANSFER:
    if (source == ReplySource::Handshake) {
      dvr_log("######### RELPY_RTSP_LIVETRANSFER ch = %d error_code = %d\n", label, error);
    } else {
      dvr_log("REPLY_LIVETRANSFER m_ch = %d error_code = %d \n", label, error);
    }
    return;
  case MSG_RTSP_SEARCHTRANSFER:
    dvr_log("MSG_RTSP_SEARCHTRANSFER m_ch = %d error_code = %d \n", label, error);
    return;
  case MSG_RTSP_PTZCONTROL:
    dvr_log("MSG_RTSP_PTZCONTROL m_ch = %d error_code = %d \n", label, error);
    return;
  case REPLY_AUDIOTRANSFER:
    dvr_log("REPLY_AUDIOTRANSFER m_ch = %d error_code = %d \n", label, error);
    return;
  case REPLY_ALARMOUT:
    dvr_log("REPLY_ALARMOUT \n");
    return;
  default:
    return;
  }
}

} // namespace dvr
