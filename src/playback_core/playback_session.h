#pragma once

#include "playback_core/playback_view.h"
#include "playback_core/transport.h"
#include "protocol/recorder_session.h"
#include "protocol/session_mode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace dvr {

// A playback session: the session engine with every channel in playback mode. The connection
// stages log in without a live transfer and fail with the playback failure table; the last PLAY
// reply pauses the recorder; sender reports become the playback time while the transport moves,
// recorded-days replies go to the calendar. What the recorder plays, from when and how fast is
// chosen afterwards by search-transfer commands on channel 0, which `searchTransfer` sends one at
// a time whatever thread asks.
//
// Who touches what (beyond the engine):
// - `currPlaySpeed`, the playback times and the display mask are atomics anyone may read;
// - channel 0's search records, the display mask and `currPlaySpeed` change only under
//   m_transferLock, so a command always carries the values of the caller that sent it.
class PlaybackSession final : private SessionMode {
public:
  explicit PlaybackSession(PlaybackView &view, MediaPort *media = nullptr);
  ~PlaybackSession() override;
  PlaybackSession(const PlaybackSession &) = delete;
  PlaybackSession &operator=(const PlaybackSession &) = delete;

  RecorderSession &recorder() { return m_recorder; }
  const RecorderSession &recorder() const { return m_recorder; }

  // Thread control. The connection thread runs the whole session; stopping it tears it down.
  // The inputs (setInputs) are read when the thread starts.
  void startSearchCommThread() { m_recorder.startTcpCommThread(); }
  void stopSearchCommThread() { m_recorder.stopTcpCommThread(); }

  // ---- Transport ----
  // Queues one search transfer of state `code` with begin time `time` (Unix seconds, 0 = none) for
  // channel 0, then moves to the state: label, buttons, and every playback time unknown until
  // the recorder's next sender report. False when nothing will be sent: without a session the
  // state changes all the same; with one whose requests back up, it stays.
  bool searchTransfer(int32_t code, int32_t time);
  // A transport button: logs its line and sends the code of the button table. Returns the new
  // state, or nullopt when the press sends nothing in the current state.
  std::optional<int32_t> press(transport::TransportButton button);
  // Go-to: play from the picked day (00:00:00 UTC, 0 when none) plus the typed time. False, with
  // nothing sent, when that time does not fit the recorder's 32-bit field, or when the command
  // will not be sent (as searchTransfer).
  bool goTo(int64_t day, int64_t hour, int64_t minute, int64_t second);
  // The session's half of resetting the go-to controls: pause (unless paused), and channel 0's
  // playback time becomes the picked day when one is picked, else unknown.
  void resetSearchControls(bool dayPicked, int32_t selectedDate);
  // Asks for the recorded days of the month that starts at `month` (00:00:00 UTC of its first
  // day); the reply reaches PlaybackView::onLogDate. False when nothing will be sent.
  bool logDate(int32_t month);
  // A layout change: pause with no channels, put the new group's channels on screen, and resume
  // in the state from before. A frame step resumes as Paused: sending it again would step the
  // recorder one frame further than the user asked.
  void changeLayout(int splitMode, int groupCount);

  int32_t currPlaySpeed() const { return m_currPlaySpeed.load(std::memory_order_relaxed); }
  // A channel's playback time (Unix seconds of the recorder's wall clock, read as UTC; 0 =
  // unknown): the recorder time of the picture the channel shows, placed by its RTP timestamp and
  // the channel's sender reports at any speed, so it stands still while paused. Before the first
  // picture after a go-to or a picked day (and without a picture path), the time of the last
  // sender report while the transport moves, or the picked day.
  int32_t playbackTime(int ch) const;
  // What the playback clock shows now: the clock rule over the 16 playback times; 0 = nothing new.
  int32_t playbackClockTime() const;
  // The playback time of the channel's last completed frame.
  int32_t frameTime(int ch) const;
  // The channels the next command asks for (new form).
  uint32_t displayChannelMask() const { return m_displayMaskSeen.load(); }
  // Day mask of the last recorded-days reply on channel 0.
  int32_t dayMask() const { return m_dayMask.load(); }
  // The reason the last session ended with, as logged ("User Cancel\n", "Connection Failed At
  // CH-0\n", ...).
  std::string endReason() const;

private:
  // SessionMode
  const SessionModeTraits &traits() const override;
  void sessionStarting() override;
  StepFailure stepFailure(ConnectStage stage, StepOutcome outcome) const override;
  void noteStepFailure(const char *line, const std::string &address) override;
  void connectedWaitEnded() override;
  void teardownStarting() override;
  void teardownDone() override;
  void furtherChannelLoggedIn(int ch, const tLOGIN_PARAM &login) override;
  void playReplied(int ch, int playReplies) override;
  void allChannelsPlaying() override;
  void senderReport(int ch, const SenderReport &report) override;
  void recordedDays(int ch, int32_t dayMask, int error) override;
  void videoPacket(int ch, const uint8_t *packet, int length) override;
  void applyModeReply(int ch, const ReplyBody &body, ReplySource source) override;

  // The pictures on screen no longer tell the playback time (a go-to, a picked day): until each
  // channel shows a newer one, its time comes from the sender reports again.
  void setPicturesAside();
  // searchTransfer with m_transferLock held.
  bool transferLocked(int32_t code, int32_t time);
  void setReason(const std::string &reason);

  PlaybackView &m_playbackView;
  std::atomic<int32_t> m_currPlaySpeed{transport::kStopped};
  std::mutex m_transferLock;              // one transfer command at a time (see the class note)
  uint32_t m_displayChannelMask = 0xFFFF; // guarded by m_transferLock
  std::atomic<uint32_t> m_displayMaskSeen{0xFFFF};
  // Each channel's playback time from its sender reports while the transport moves (Unix
  // seconds; 0 = unknown), and that of its last completed frame.
  std::array<std::atomic<int32_t>, kMaxChannels> m_playbackTime;
  std::array<std::atomic<int32_t>, kMaxChannels> m_frameTime;
  // Per channel, the count of the picture path's last picture set aside (see setPicturesAside).
  std::array<std::atomic<uint64_t>, kMaxChannels> m_picturesAside;
  std::atomic<int32_t> m_dayMask{0}; // of the last recorded-days reply on channel 0

  mutable std::mutex m_reasonLock; // guards m_reason
  std::string m_reason;

  // Last: it goes first, and its threads call the members above until they end.
  RecorderSession m_recorder;
};

} // namespace dvr
