// dvr-cli listen: records N seconds of a channel's live sound into a WAV file, with the figures of
// the sound path.
#include "cli/camera_commands.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "cli/wav_recording.h"
#include "connections/connection_hub.h"
#include "media/audio/wav_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace dvr::cli {

namespace {

using namespace std::chrono_literals;

// How long the recorder has to answer a sound on/off command.
constexpr auto kReplyTimeout = 10s;
// Beyond the seconds asked for, how long the sound may take to arrive before the command gives up.
constexpr auto kSlack = 15s;

// Asks for the channel's sound off and waits (briefly) for the answer, so that the recorder has
// it before the connection goes.
void switchOff(RecorderSession &recorder, audio::LiveAudio &audio) {
  // Taken before the stop, so that an answer arriving at once still counts as new. The channel is
  // read here too, to know afterwards whether one was selected.
  const uint64_t before = recorder.audioTransferReplies().count();
  const int channel = audio.channel();
  audio.stop(recorder);
  // With no channel selected or the session gone there is no answer to expect, and waiting would
  // only use up the timeout.
  if (channel >= 0 && recorder.status().connected())
    recorder.audioTransferReplies().waitAfter(before, kReplyTimeout);
}

} // namespace

// Connects without pictures, checks that the channel has playable sound, then switches it on with
// a WavRecording as the sink and waits until that is full. The sound is switched off before the
// session stops, and the file is committed only when complete. Returns 130 when interrupted.
int listenCommand(const std::vector<std::string> &args) {
  // Tested first, so that camera arguments reach their own command without passing through the
  // recorder's option parsing.
  if (isCameraArgument(args))
    return cameraListenCommand(args);
  CommonOptions options;
  if (auto exit = parseCommon("listen", args, {}, {"--channel", "--seconds", "--out"}, options))
    return *exit;
  for (const char *required : {"--channel", "--seconds", "--out"}) {
    std::string ignored;
    if (auto why = requiredOption(options, required, ignored))
      return argumentError(options, *why);
  }
  long channelNumber = 0;
  if (auto why = wholeNumberOption(options, "--channel", 1, 16, channelNumber))
    return argumentError(options, *why);
  double seconds = 0;
  if (auto why = secondsOption(options, "--seconds", 0, true, 3600, seconds))
    return argumentError(options, *why);
  const std::string out = options.extra["--out"];
  if (!namesAWav(out))
    return argumentError(options,
                         "--out " + out + ": listen writes WAV files only; name it FILE.wav");
  // The wire numbers channels from 0, as every channel field of the protocol does.
  const int channel = static_cast<int>(channelNumber) - 1;

  HeadlessView view;
  DiscardingTiles tiles(view);
  LiveConnection owner = ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view);
  RecorderSession &recorder = owner.recorder();
  audio::LiveAudio &audio = owner.pipeline().audio();
  recorder.setInputs(options.host, options.port, options.id, options.password);
  recorder.queueLiveLayout(ChannelsOnScreen{}); // sound only: no pictures to decode
  recorder.startTcpCommThread();

  const SessionState reached = recorder.waitForState(
      {SessionState::AllChannelsPlaying, SessionState::Idle}, std::chrono::seconds(30));
  // Stops the session before reporting. It serves the exits up to the recording; later ones call
  // sessionFailed directly, because the session has been stopped by then.
  auto fail = [&](const std::string &status, const std::string &detail) {
    recorder.stopTcpCommThread();
    return sessionFailed(options, status, detail);
  };
  if (reached != SessionState::AllChannelsPlaying) {
    // Read before fail stops the session. A session still active after 30 seconds has no final
    // text of its own, hence the fixed "Connection Failed".
    const SessionStatus status = recorder.status();
    return fail(status.active() ? "Connection Failed" : status.text, "");
  }
  // The option allows 1 to 16 whatever the recorder has: on a recorder with 4 channels, --channel
  // 5 is index 4 and is turned down here.
  if (channel >= recorder.channelCount())
    return fail("No Such Channel",
                "the recorder has " + std::to_string(recorder.channelCount()) + " channels");
  const std::optional<AudioTrack> track = recorder.audioTrack(channel);
  if (!track)
    return fail("No Audio Track",
                "the recorder describes no sound for channel " + std::to_string(channel + 1));
  if (!track->playable())
    return fail("Unsupported Audio", track->problem);

  // Every channel has logged in once the session says all play, but a channel's PLAY reply may
  // still be on its way, and a channel takes requests only after it.
  const auto readyBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Also ends when the session does or after ten seconds. The loop reports no error itself; the
  // attempt to listen below decides.
  while (!recorder.channelReady(channel) && recorder.status().active() &&
         std::chrono::steady_clock::now() < readyBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  std::string error;
  // Created before the sound is switched on, so that a path that cannot be written fails without
  // asking the recorder for anything. The rate comes from the track's description, and a different
  // decoded rate is reported further down.
  std::unique_ptr<audio::WavWriter> writer = audio::WavWriter::create(out, track->clockRate, error);
  if (!writer)
    return fail("Cannot Write", error);
  // Rounded to the nearest sample: 2.5 s at 8000 Hz is 20000. A tiny duration such as 0.00001 s
  // rounds to 0, which the next line raises to 1 so that there is something to wait for.
  const auto target = static_cast<uint64_t>(seconds * track->clockRate + 0.5);
  WavRecording recording(*writer, std::max<uint64_t>(1, target));
  // Set before listen, so that the first samples find the sink in place. The audio path now points
  // at a local object, so each exit from here on must clear the sink before the recording is
  // destroyed.
  audio.setSink(&recording);

  // Counted before the request, otherwise a quick answer could be missed and the wait would run to
  // its timeout.
  const uint64_t repliesBefore = recorder.audioTransferReplies().count();
  if (!audio.listen(recorder, channel)) {
    audio.setSink(nullptr);
    return fail("Not Sent", "the sound could not be switched on");
  }
  // Three outcomes: no value means no answer in time, a negative value is a refusal, and zero or
  // more lets the recording go on.
  const std::optional<int> answer =
      recorder.audioTransferReplies().waitAfter(repliesBefore, kReplyTimeout);
  if (!answer || *answer < 0) {
    audio.setSink(nullptr);
    audio.deselect();
    return fail(answer ? "Refused" : "No Audio Reply",
                answer
                    ? "the recorder refused the sound of channel " + std::to_string(channel + 1) +
                          " (result " + std::to_string(*answer) + ")"
                    : "no answer within " + std::to_string(kReplyTimeout.count()) + " s");
  }

  // Counted from the recorder's answer, not from the connection: 2.5 s asked for gives 2500 ms
  // plus 15 s, so 17.5 s at most.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)) + kSlack;
  bool full = false;
  {
    // The object lives just for the wait, but requested() is static and is asked again below to
    // tell a cancel from the other failures.
    const ListenInterrupt interrupt;
    // The callback ends the wait early on an interrupt or a lost session, which would otherwise
    // hold the command until the deadline.
    full = recording.waitFull(deadline, [&] {
      return ListenInterrupt::requested() || !recorder.status().connected();
    });
  }
  // The order matters: switching off needs the running session for its answer, the sink goes after
  // that, and the status is read before the stop so that it still shows whether the session broke
  // by itself.
  switchOff(recorder, audio);
  audio.setSink(nullptr);
  const audio::AudioStatsSnapshot stats = audio.stats();
  const SessionStatus status = recorder.status();
  recorder.stopTcpCommThread();

  // The causes are tried from the definite to the general, and the first that fits is reported. An
  // interrupt comes first, because it ends the wait whatever else has happened.
  if (!full) {
    if (ListenInterrupt::requested()) {
      // The result is dropped on purpose: a cancel returns 130 instead of the failure's exit code.
      sessionFailed(options, "Cancelled",
                    "stopped before " + out + " was complete; no file written");
      return 130;
    }
    if (recording.failed())
      return sessionFailed(options, "Cannot Write", "writing " + out + " failed");
    if (!status.connected())
      return sessionFailed(options, status.text, "the session ended before the sound was recorded");
    if (recording.otherRate() != 0)
      return sessionFailed(options, "Unsupported Audio",
                           "the sound decodes at " + std::to_string(recording.otherRate()) +
                               " Hz, the description says " + std::to_string(track->clockRate));
    // What is left is the deadline. No decoded sample at all is "No Sound"; 12000 of 16000 samples
    // is "Incomplete Sound".
    return sessionFailed(options, stats.decodedSamples == 0 ? "No Sound" : "Incomplete Sound",
                         "got " + std::to_string(writer->samples()) + " of " +
                             std::to_string(target) + " samples in time");
  }
  // Reached only with a full recording; the failure exits above leave without a commit.
  if (!writer->commit(error))
    return sessionFailed(options, "Cannot Write", error);

  // Computed from the samples written, not from --seconds: 20000 samples at 8000 Hz print as
  // 2.500.
  const double recorded = static_cast<double>(writer->samples()) / track->clockRate;
  if (options.json) {
    // The casts match %llu, since uint64_t may be plain unsigned long. The "errors" figure is the
    // malformed count, and cpuNs / 1e6 turns nanoseconds into milliseconds: 1500000 prints as
    // 1.500.
    std::printf("{\"status\": \"Done\", \"channel\": %d, \"codec\": %s, \"rate\": %d, "
                "\"samples\": %llu, \"seconds\": %.3f, \"packets\": %llu, \"lost\": %llu, "
                "\"late\": %llu, \"errors\": %llu, \"decode_errors\": %llu, \"dropped\": %llu, "
                "\"cpu_ms\": %.3f, \"file\": %s}\n",
                channel + 1, jsonString(track->encodingName()).c_str(), track->clockRate,
                static_cast<unsigned long long>(writer->samples()), recorded,
                static_cast<unsigned long long>(stats.packets),
                static_cast<unsigned long long>(stats.lost),
                static_cast<unsigned long long>(stats.late),
                static_cast<unsigned long long>(stats.malformed),
                static_cast<unsigned long long>(stats.decodeErrors),
                static_cast<unsigned long long>(stats.dropped()), stats.cpuNs / 1e6,
                jsonString(out).c_str());
  } else {
    // Carries the same figures in the same order as the JSON form, so a new figure has to be added
    // to both.
    std::printf("status: Done\nchannel: %d\ncodec: %s\nrate: %d\nsamples: %llu\nseconds: %.3f\n"
                "packets: %llu\nlost: %llu\nlate: %llu\nerrors: %llu\ndecode errors: %llu\n"
                "dropped: %llu\ncpu ms: %.3f\nfile: %s\n",
                channel + 1, track->encodingName(), track->clockRate,
                static_cast<unsigned long long>(writer->samples()), recorded,
                static_cast<unsigned long long>(stats.packets),
                static_cast<unsigned long long>(stats.lost),
                static_cast<unsigned long long>(stats.late),
                static_cast<unsigned long long>(stats.malformed),
                static_cast<unsigned long long>(stats.decodeErrors),
                static_cast<unsigned long long>(stats.dropped()), stats.cpuNs / 1e6, out.c_str());
  }
  return 0;
}

} // namespace dvr::cli
