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
  dvr_log("[ch:%d]connect_status: %d", m_recorder.channelLabel(ch), playReplies);
}

void PlaybackSession::senderReport(int ch, const SenderReport &report) {
  // Only sender reports (packet type 200) carry the time, and only while the transport moves:
  // a stopped or paused recorder keeps reporting, but the clock must stand still.
  if (report.isSenderReport() && transportMoves(currPlaySpeed()))
    m_playbackTime[ch].store(report.unixSeconds(), std::memory_order_relaxed);
}

void PlaybackSession::videoPacket(int ch, const uint8_t *packet, int length) {
  // The marker bit closes a frame: note the playback time the frame belongs to.
  if (length >= 2 && (packet[1] & 0x80) != 0) {
    m_frameTime[ch].store(m_playbackTime[ch].load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
  }
}

void PlaybackSession::recordedDays(int ch, int32_t dayMask, int error) {
  dvr_log("onLogDate m_ch = %d error_code = %d \n", m_recorder.channelLabel(ch), error);
  // The queries go out on channel 0 only: its replies are the ones the calendar waits for.
  if (ch != 0)
    return;
  m_dayMask.store(dayMask);
  m_playbackView.onLogDate(dayMask);
}

void PlaybackSession::applyModeReply(int ch, const ReplyBody &body, ReplySource) {
  const int error = body.error();
  switch (body.code()) {
  case MSG_RTSP_SEARCHTRANSFER:
    dvr_log("REPLY_RTSP_SEARCHTRANSFER m_ch = %d error_code = %d \n", m_recorder.channelLabel(ch),
            error);
    return;
  default:
    // Live transfer, PTZ, alarm and audio replies mean nothing to a playback window.
    return;
  }
}

int32_t PlaybackSession::playbackTime(int ch) const {
  if (ch < 0 || ch >= kMaxChannels)
    return 0;
  // The picture on screen rules once one has been shown since the clock last moved elsewhere,
  // for the channels the recorder is asked to play (the others keep an old picture).
  const MediaPort *media = m_recorder.mediaPort();
  if (media != nullptr && ((displayChannelMask() >> ch) & 1u) != 0) {
    const ShownPicture picture = media->shownPicture(ch);
    if (picture.serial > m_picturesAside[ch].load(std::memory_order_relaxed))
      return static_cast<int32_t>(picture.recorderSeconds());
  }
  return m_playbackTime[ch].load(std::memory_order_relaxed);
}

void PlaybackSession::setPicturesAside() {
  const MediaPort *media = m_recorder.mediaPort();
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    m_picturesAside[ch].store(media != nullptr ? media->shownPicture(ch).serial : 0,
                              std::memory_order_relaxed);
  }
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
