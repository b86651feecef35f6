#pragma once

#include "playback_core/playback_view.h"
#include "playback_core/transport.h"
#include "protocol/live_session.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace dvr {

// A playback session: the live session's building blocks with every channel in playback mode.
// Its own connection thread (`searchCommProc`) runs the live connection stages with the playback
// login (no live transfer) and the playback failure table; its own receive thread
// (`searchRecvProc`) runs the receive loop with the playback hooks (sender reports become the
// playback time, recorded-days replies go to the calendar). What the recorder plays, from when
// and how fast is chosen afterwards by search-transfer commands on channel 0, which
// `searchTransfer` sends one at a time whatever thread asks.
//
// Who touches what (beyond LiveSession):
// - `currPlaySpeed`, the playback times and the display mask are atomics anyone may read;
// - channel 0's search records, the display mask and `currPlaySpeed` change only under
//   m_transferLock, so a command always carries the values of the caller that sent it.
class PlaybackSession : public LiveSession {
public:
  explicit PlaybackSession(PlaybackView &view, MediaPort *media = nullptr);
  ~PlaybackSession() override;

  void stopSession() override { stopSearchCommThread(); }

  // Thread control. The connection thread runs the whole session; stopping it tears it down.
  // The inputs (setInputs) are read when the thread starts.
  void startSearchCommThread();
  void stopSearchCommThread();
  bool isSearchCommThreadRunning() const { return searchCommThread.isRunning(); }
  void startSearchRecvThread();
  void stopSearchRecvThread();

  // ---- Transport ----
  // Sends one search transfer of state `code` with begin time `time` (Unix seconds, 0 = none) on
  // channel 0, then moves to the state: label, buttons, and every playback time unknown until
  // the recorder's next sender report. The send's result (0, -1, -2) is returned; the state
  // changes even when nothing could be sent.
  int searchTransfer(int32_t code, int32_t time);
  // A transport button: logs its line and sends the code of the button table. Returns the new
  // state, or nullopt when the press sends nothing in the current state.
  std::optional<int32_t> press(transport::TransportButton button);
  // Go-to: play from the picked day (00:00:00 UTC, 0 when none) plus the typed time. False, with
  // nothing sent, when that time does not fit the recorder's 32-bit field.
  bool goTo(int64_t day, int64_t hour, int64_t minute, int64_t second);
  // The session's half of resetting the go-to controls: pause (unless paused), and channel 0's
  // playback time becomes the picked day when one is picked, else unknown.
  void resetSearchControls(bool dayPicked, int32_t selectedDate);
  // Asks for the recorded days of the month that starts at `month` (00:00:00 UTC of its first
  // day); the reply reaches PlaybackView::onLogDate.
  int logDate(int32_t month);
  // A layout change: pause with no channels, put the new group's channels on screen, and resume
  // in the state from before. A frame step resumes as Paused: sending it again would step the
  // recorder one frame further than the user asked.
  void changeLayout(int splitMode, int groupCount);

  int32_t currPlaySpeed() const { return m_currPlaySpeed.load(std::memory_order_relaxed); }
  // A channel's playback time from its sender reports (Unix seconds of the recorder's wall
  // clock, read as UTC); 0 = unknown.
  int32_t playbackTime(int ch) const;
  // What the playback clock shows now: the clock rule over the 16 playback times; 0 = nothing new.
  int32_t playbackClockTime() const;
  // The playback time of the channel's last completed frame.
  int32_t frameTime(int ch) const;
  // The channels the next command asks for (new form).
  uint32_t displayChannelMask() const { return m_displayMaskSeen.load(); }
  // Day mask of the last recorded-days reply on channel 0.
  int32_t dayMask() const { return m_dayMask[0].load(); }
  // The reason the last session ended with, as logged ("User Cancel\n", "Connection Failed At
  // CH-0\n", ...).
  std::string endReason() const;

protected:
  void searchCommProc(const WorkerThread &self);
  void searchRecvProc(const WorkerThread &self);
  bool handshakeCancelled() const override { return searchCommThread.isCancelled(); }

  void resetSessionState() override;
  int32_t channelMode() const override { return 0; }
  StepOutcome stepLogin() override;
  StepFailure stepFailure(ConnectStage stage, StepOutcome outcome) const override;
  void noteStepFailure(const char *line, const std::string &address) override;
  void startWorkers(int count) override;
  void announceConnected() override;
  void teardown() override;

  const char *describeNotSentLine() const override {
    return "searchRecvProc - Failed tcpSend - DESCRIBE\n";
  }
  void continueAfterLogin(int ch) override;
  void onPlayReply(int ch, int playReplies, int count) override;
  void onSenderReport(int ch, const SenderReport &report) override;
  void onVideoPacket(int ch, const uint8_t *packet, int length) override;
  void applyModeReply(int ch, const ReplyBody &body, ReplySource source) override;

private:
  // searchTransfer with m_transferLock held.
  int transferLocked(int32_t code, int32_t time);
  void setReason(const std::string &reason);

  PlaybackView &m_playbackView;
  std::atomic<int32_t> m_currPlaySpeed{transport::kStopped};
  std::mutex m_transferLock;              // one transfer command at a time (see the class note)
  uint32_t m_displayChannelMask = 0xFFFF; // guarded by m_transferLock
  std::atomic<uint32_t> m_displayMaskSeen{0xFFFF};
  std::array<std::atomic<int32_t>, kMaxChannels> m_frameTime;

  mutable std::mutex m_reasonLock; // guards m_reason
  std::string m_reason;

  WorkerThread searchCommThread;
  WorkerThread searchRecvThread;
};

} // namespace dvr
