// dvr-cli alarm: switches one of the recorder's alarm outputs on or off and reports its answer.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "connections/connection_hub.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace dvr::cli {

namespace {
// How long the recorder has to answer the command once it is sent.
constexpr std::chrono::seconds kReplyTimeout{10};
} // namespace

int alarmCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto exit = parseCommon("alarm", args, {"--on", "--off"}, {"--channel"}, options))
    return *exit;
  std::string channelText;
  if (auto why = requiredOption(options, "--channel", channelText))
    return argumentError(options, *why);
  long channelNumber = 0;
  if (auto why = wholeNumberOption(options, "--channel", 1, 16, channelNumber))
    return argumentError(options, *why);
  const bool on = options.extra.count("--on") != 0;
  if (on == (options.extra.count("--off") != 0))
    return argumentError(options, "give one of --on and --off");
  // The wire numbers channels from 0, as every channel field of the protocol does.
  const int channel = static_cast<int>(channelNumber) - 1;
  const char *state = on ? "on" : "off";

  HeadlessView view;
  DiscardingTiles tiles(view);
  LiveConnection owner = ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view);
  RecorderSession &recorder = owner.recorder();
  recorder.setInputs(options.host, options.port, options.id, options.password);
  recorder.queueLiveLayout(ChannelsOnScreen{}); // the command needs no pictures
  recorder.startTcpCommThread();

  const SessionState reached = recorder.waitForState(
      {SessionState::AllChannelsPlaying, SessionState::Idle}, std::chrono::seconds(30));
  std::optional<int> result;
  bool sent = false;
  if (reached == SessionState::AllChannelsPlaying) {
    const uint64_t before = recorder.alarmOutReplies().count();
    sent = recorder.queueAlarmOut(channel, on);
    if (sent)
      result = recorder.alarmOutReplies().waitAfter(before, kReplyTimeout);
  }
  const SessionStatus status = recorder.status();
  recorder.stopTcpCommThread();

  if (!result) {
    if (reached != SessionState::AllChannelsPlaying)
      return sessionFailed(options, status.active() ? "Connection Failed" : status.text);
    if (!status.connected())
      return sessionFailed(options, status.text, "the session ended before the recorder answered");
    return sessionFailed(options, "No alarm-output reply",
                         sent ? "no answer within " + std::to_string(kReplyTimeout.count()) + " s"
                              : "the command could not be queued");
  }
  const bool done = *result >= 0;
  const std::string verdict = done ? "Done" : "Refused";
  if (options.json) {
    std::printf("{\"status\": %s, \"channel\": %d, \"state\": \"%s\", \"result\": %d}\n",
                jsonString(verdict).c_str(), channel + 1, state, *result);
  } else {
    std::printf("status: %s\nchannel: %d\nstate: %s\nresult: %d\n", verdict.c_str(), channel + 1,
                state, *result);
  }
  if (!done) {
    std::fprintf(stderr, "dvr-cli alarm: the recorder refused alarm output %d %s (result %d)\n",
                 channel + 1, state, *result);
  }
  return done ? 0 : 1;
}

} // namespace dvr::cli
