#pragma once

#include "protocol/recorder_session.h"
#include "protocol/session_mode.h"

namespace dvr {

// A live session: the session engine with every channel streaming live. After the logins the
// channels the window's layout shows get their video switched on, and the recorder clock follows
// every channel's sender reports. The live window owns one; so do dvr-cli and the tests.
class LiveSession final : private SessionMode {
public:
  explicit LiveSession(SessionView &view, MediaPort *media = nullptr);
  ~LiveSession() override;
  LiveSession(const LiveSession &) = delete;
  LiveSession &operator=(const LiveSession &) = delete;

  RecorderSession &recorder() { return m_recorder; }
  const RecorderSession &recorder() const { return m_recorder; }

private:
  // SessionMode
  const SessionModeTraits &traits() const override;
  StepFailure stepFailure(ConnectStage stage, StepOutcome outcome) const override;
  void noteStepFailure(const char *line, const std::string &address) override;
  void allChannelsPlaying() override;
  bool takesClockFrom(const SenderReport &report) const override;
  void applyModeReply(int ch, const ReplyBody &body, ReplySource source) override;

  RecorderSession m_recorder;
};

} // namespace dvr
