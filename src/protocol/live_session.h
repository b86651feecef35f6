#pragma once

#include "protocol/recorder_session.h"
#include "protocol/session_mode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace dvr {

// A live session: the session engine with every channel streaming live. After the logins the
// channels the window's layout shows get their video switched on, and the recorder clock follows
// every channel's sender reports. The live window owns one; so do dvr-cli and the tests.
class LiveSession final : private SessionMode {
public:
  explicit LiveSession(MediaPort *media = nullptr);
  ~LiveSession() override;
  LiveSession(const LiveSession &) = delete;
  LiveSession &operator=(const LiveSession &) = delete;

  RecorderSession &recorder() { return m_recorder; }
  const RecorderSession &recorder() const { return m_recorder; }

  // The recorder time the live window shows: the largest sender-report clock over all channels
  // (Unix seconds, read as UTC); 0 before the first report.
  int32_t recorderTime() const;

private:
  // SessionMode
  const SessionModeTraits &traits() const override;
  void sessionStarting() override;
  StepFailure stepFailure(ConnectStage stage, StepOutcome outcome) const override;
  void noteStepFailure(const char *line, const std::string &address) override;
  void allChannelsPlaying() override;
  void senderReport(int ch, const SenderReport &report) override;
  void recordedDays(int ch, int32_t dayMask, int error) override;
  std::optional<int64_t> recorderNowMs() const override;
  void applyModeReply(int ch, const ReplyBody &body, ReplySource source) override;

  // The recorder clock of each channel from its sender reports (Unix seconds): the receive
  // thread writes, the window's clock reads.
  std::array<std::atomic<int32_t>, kMaxChannels> m_dvrClock{};
  // The newest sender report's recorder time (ms) less the steady clock's at its arrival, so that
  // the recorder's time between reports is the steady clock plus this; 0 before the first report.
  std::atomic<int64_t> m_clockOffsetMs{0};
  // Last: it goes first, and its threads call the members above until they end.
  RecorderSession m_recorder;
};

} // namespace dvr
