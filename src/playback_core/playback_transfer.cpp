// The transport commands of a playback session: search transfers on channel 0, the buttons, go-to,
// the go-to reset, the recorded-days query and the layout change. Every command goes out under
// one lock, so a command always carries the values of the caller that sent it.
#include "playback_core/playback_session.h"

#include "playback_core/playback_time.h"
#include "playback_core/search_transfer.h"
#include "protocol/dvr_log.h"

namespace dvr {

using namespace transport;

namespace {

const char *pressLine(TransportButton button) {
  switch (button) {
  case TransportButton::Play:
    return "playButton Pressed";
  case TransportButton::Rewind:
    return "rewButtonPressed";
  case TransportButton::FastForward:
    return "ffButtonPressed";
  case TransportButton::FrameBack:
    return "rframeButtonPressed";
  case TransportButton::FrameForward:
    return "fframeButtonPressed";
  }
  return "";
}

} // namespace

bool PlaybackSession::searchTransfer(int32_t code, int32_t time) {
  std::lock_guard transfer(m_transferLock);
  return transferLocked(code, time);
}

bool PlaybackSession::transferLocked(int32_t code, int32_t time) {
  if (time != 0) {
    dvr_log("search transfer : time = %lu",
            static_cast<unsigned long>(static_cast<uint32_t>(time)));
  }
  const uint8_t cmd = commandByte(code, currPlaySpeed());
  std::array<bool, kChannels> connected{};
  for (int ch = 0; ch < kChannels; ++ch)
    connected[ch] = m_recorder.channelConnected(ch);
  // Without a session the command cannot go out; the state moves all the same. With one, a
  // command the session cannot take (too many wait) leaves the state where it is, so that the
  // window never shows what the recorder was not told.
  const bool active = m_recorder.status().active();
  const bool queued = m_recorder.queueSearchTransfer(
      searchTransferRequest(code, cmd, time, isSearchTransfer2(m_recorder.protocolVersion()),
                            connected, m_displayChannelMask));
  if (active && !queued)
    return false;
  m_displayMaskSeen.store(m_displayChannelMask);
  m_currPlaySpeed.store(code, std::memory_order_relaxed);
  if (MediaPort *media = m_recorder.mediaPort()) {
    media->transportChanged(code);
  }
  const TransportControls controls = controlsFor(code);
  if (controls.label) {
    m_playbackView.setSpeedLabel(std::string(*controls.label));
  }
  m_playbackView.setTransportButtons(controls.rewindAndFastForward, controls.frameSteps);
  // The playback time is unknown until the recorder's next sender report in the new state. A
  // go-to also leaves the pictures on screen behind: they show the time before the jump.
  for (auto &t : m_playbackTime)
    t.store(0, std::memory_order_relaxed);
  if (time != 0)
    setPicturesAside();
  return queued;
}

std::optional<int32_t> PlaybackSession::press(TransportButton button) {
  dvr_log("%s", pressLine(button));
  std::lock_guard transfer(m_transferLock);
  const std::optional<int32_t> next = codeAfterPress(button, currPlaySpeed());
  if (next) {
    transferLocked(*next, 0);
  }
  return next;
}

bool PlaybackSession::goTo(int64_t day, int64_t hour, int64_t minute, int64_t second) {
  const std::optional<int32_t> t = goToTime(day, hour, minute, second);
  if (!t) {
    dvr_log("go-to time %lld + %lld:%lld:%lld is beyond the recorder's time field; not sent",
            static_cast<long long>(day), static_cast<long long>(hour),
            static_cast<long long>(minute), static_cast<long long>(second));
    return false;
  }
  return searchTransfer(kPlayX1, *t);
}

void PlaybackSession::resetSearchControls(bool dayPicked, int32_t selectedDate) {
  std::lock_guard transfer(m_transferLock);
  if (currPlaySpeed() != kPaused) {
    transferLocked(kPaused, 0);
  }
  // With the transport paused this is what the clock shows next: the picked day at 00:00:00,
  // not the picture still on screen.
  setPicturesAside();
  m_playbackTime[0].store(dayPicked ? selectedDate : 0, std::memory_order_relaxed);
}

bool PlaybackSession::logDate(int32_t month) { return m_recorder.queueRecordedDays(month); }

void PlaybackSession::changeLayout(int splitMode, int groupCount) {
  std::lock_guard transfer(m_transferLock);
  int32_t resume = currPlaySpeed();
  if (resume == kFrameForward || resume == kFrameBack) {
    resume = kPaused;
  }
  m_displayChannelMask = 0;
  transferLocked(kPaused, 0);
  m_displayChannelMask = layoutChannelMask(splitMode, groupCount);
  m_displayMaskSeen.store(m_displayChannelMask);
  transferLocked(resume, 0);
}

} // namespace dvr
