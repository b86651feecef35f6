// The playback differences of the receive loop: further channels log in without a live transfer,
// the last PLAY reply pauses the recorder and starts the keep-alive, sender reports become the
// playback time while the transport moves, and recorded-days replies go to the calendar.
#include "playback_core/playback_session.h"

#include "playback_core/playback_time.h"
#include "protocol/dvr_log.h"
#include "protocol/wire_bytes.h"

namespace dvr {

using namespace transport;

void PlaybackSession::furtherChannelLoggedIn(int, const tLOGIN_PARAM &login) {
  dvr_log("########## user rights : %d\n", login.user_rights);
}

void PlaybackSession::playReplied(int ch, int playReplies) {
  dvr_log("[ch:%d]connect_status: %d", m_recorder.m_ch[ch], playReplies);
}

bool PlaybackSession::takesClockFrom(const SenderReport &report) const {
  // Only sender reports (packet type 200) carry the time, and only while the transport moves:
  // a stopped or paused recorder keeps reporting, but the clock must stand still.
  return report.isSenderReport() && transportMoves(currPlaySpeed());
}

void PlaybackSession::videoPacket(int ch, const uint8_t *packet, int length) {
  // The marker bit closes a frame: note the playback time the frame belongs to.
  if (length >= 2 && (packet[1] & 0x80) != 0) {
    const int32_t t = m_recorder.m_dvrClock[ch].load(std::memory_order_relaxed);
    m_recorder.m_backupParam[ch].tv.tv_sec = t;
    m_frameTime[ch].store(t, std::memory_order_relaxed);
  }
}

void PlaybackSession::applyModeReply(int ch, const ReplyBody &body, ReplySource) {
  RecorderSession &s = m_recorder;
  const int error = body.error();
  switch (body.code()) {
  case MSG_RTSP_SEARCHTRANSFER:
    dvr_log("REPLY_RTSP_SEARCHTRANSFER m_ch = %d error_code = %d \n", s.m_ch[ch], error);
    return;
  case MSG_RTSP_STORLOGDATE: {
    int32_t mask = 0;
    if (!readLogDateReply(body, mask)) {
      dvr_log("[ ch:%d ] recorded-days reply too short", ch);
      return;
    }
    s.m_logdateParam[ch].day_mask = mask;
    s.m_dayMask[ch].store(mask);
    dvr_log("onLogDate m_ch = %d error_code = %d \n", s.m_ch[ch], error);
    // The queries go out on channel 0 only, so its mask is the one the calendar wants.
    m_playbackView.onLogDate(s.m_dayMask[0].load());
    return;
  }
  default:
    // Live transfer, PTZ, alarm and audio replies mean nothing to a playback window.
    return;
  }
}

int32_t PlaybackSession::playbackTime(int ch) const {
  return ch >= 0 && ch < kMaxChannels ? m_recorder.m_dvrClock[ch].load(std::memory_order_relaxed)
                                      : 0;
}

int32_t PlaybackSession::frameTime(int ch) const {
  return ch >= 0 && ch < kMaxChannels ? m_frameTime[ch].load(std::memory_order_relaxed) : 0;
}

int32_t PlaybackSession::playbackClockTime() const {
  std::array<int32_t, kMaxChannels> times{};
  for (int ch = 0; ch < kMaxChannels; ++ch)
    times[ch] = playbackTime(ch);
  return transport::playbackClockTime(times, currPlaySpeed());
}

} // namespace dvr
