/*
 * Maps a failed connection stage and its outcome to a log line and a status text, keeping no
 * state.
 */
#include "playback_core/playback_steps.h"

namespace dvr {

// PlaybackSession::noteStepFailure uses the line as a printf format with the address as sole
// argument, so it may hold one %s at most.
StepFailure playbackStepFailure(ConnectStage stage, StepOutcome outcome) {
  constexpr const char *kFailed = "Connection Failed";
  // Every outcome but SendFailed selects the receive wording.
  const bool sent = outcome != StepOutcome::SendFailed;
  switch (stage) {
  case ConnectStage::DynamicDns:
    return outcome == StepOutcome::DnsWrong
               ? StepFailure{"Wrong DDNS : %s\n", "Wrong DDNS"}
               : StepFailure{"DDNS Request Failed\n", "DDNS Request Failed"};
  case ConnectStage::ConnectChannel0:
    return {"Connection Failed At CH-0\n", kFailed};
  case ConnectStage::Options:
    return {sent ? "RTSP Option Recv Failed\n" : "RTSP Option Send Failed\n", kFailed};
  case ConnectStage::Describe:
    return {sent ? "rtsp describe recv failed\n" : "RTSP Descrip Send Failed\n", kFailed};
  case ConnectStage::Setup:
    return {sent ? "Set Up Recv Failed\n" : "Set Up Send Failed\n", kFailed};
  case ConnectStage::Login:
    // The one case with a null status text; a failed login send still gives kFailed.
    return sent ? StepFailure{"RTSP Reply-Login Recv Failed\n", nullptr}
                : StepFailure{"RTSP Ask-Login Send Failed\n", kFailed};
  case ConnectStage::Play:
    return {sent ? "Rtsp Play Recv Failed." : "Rtsp Play Send Failed.", kFailed};
  case ConnectStage::FurtherChannels:
    // A further connection that does not open has no line of its own; the reason says so
    // rather than leaving "Success" in place.
    return outcome == StepOutcome::NotConnected
               ? StepFailure{"Connection Failed At A Further Channel\n", kFailed}
               : StepFailure{"Rtsp Option Failed\n", kFailed};
  }
  // For a stage value outside the cases above: noteStepFailure ignores a null line, so the earlier
  // reason stays.
  return {nullptr, kFailed};
}

} // namespace dvr
