#pragma once

#include "protocol/session_view.h"

#include <cstdint>
#include <string>

namespace dvr {

// How a playback session reaches its window beyond the tiles: the transport's label and buttons
// and the calendar's recorded days. The playback window implements it with hops to the UI
// thread; dvr-cli and the tests without any window. Every call may come from any thread.
class PlaybackView : public SessionView {
public:
  // The transport label (`m_textField_currPlaySpeed`): "Paused", "FF X4", ..., "Stopped".
  virtual void setSpeedLabel(const std::string &label) = 0;
  // Which transport buttons a transfer command leaves enabled: rewind and fast forward, and the
  // two frame steps.
  virtual void setTransportButtons(bool rewindAndFastForward, bool frameSteps) = 0;
  // A recorded-days reply: channel 0's day mask (bit i = day i + 1 of the month asked for).
  virtual void onLogDate(int32_t dayMask) = 0;
};

} // namespace dvr
