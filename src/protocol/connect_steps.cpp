/*
 * Maps a failed connection stage and its outcome to a log line and an end text, by a fixed choice
 * for each stage.
 */
#include "protocol/connect_steps.h"

namespace dvr {

StepFailure liveStepFailure(ConnectStage stage, StepOutcome outcome) {
  constexpr const char *kFailed = "Connection Failed";
  // Anything but SendFailed counts as sent, so ReplyFailed at Options picks the "recv" line. Done
  // is not told apart, so call this only after a failure.
  const bool sent = outcome != StepOutcome::SendFailed;
  switch (stage) {
  case ConnectStage::DynamicDns:
    return outcome == StepOutcome::DnsWrong
               ? StepFailure{"Wrong DDNS, %s", "Wrong DDNS"}
               : StepFailure{"req_tarvo_ddns failed\n", "DDNS Request Failed"};
  case ConnectStage::ConnectChannel0:
    return {nullptr, kFailed};
  case ConnectStage::Options:
    return {sent ? "rtsp option recv failed." : "rtsp option send failed.", kFailed};
  case ConnectStage::Describe:
    return {sent ? "rtsp describe recv failed." : "rtsp describe send failed.", kFailed};
  case ConnectStage::Setup:
    return {sent ? "rtsp setup recv failed." : "rtsp setup send failed.", kFailed};
  case ConnectStage::Login:
    // Once the request has gone out, the reply reader may have stored a more exact text, which
    // kFailed would replace.
    return sent ? StepFailure{"rtsp reply_login recv failed.", nullptr}
                : StepFailure{"rtsp ask_login send failed.", kFailed};
  case ConnectStage::Play:
    return {sent ? "rtsp play recv failed." : "rtsp play send failed.", kFailed};
  case ConnectStage::FurtherChannels:
    return outcome == StepOutcome::NotConnected ? StepFailure{nullptr, kFailed}
                                                : StepFailure{"rtsp option failed\n", kFailed};
  }
  // Each listed stage returns above, so only a value outside the enumerators gets here.
  return {nullptr, kFailed};
}

} // namespace dvr
