// dvr-cli listen rtsp://...: records N seconds of a camera's sound into a WAV file, as listen does
// for a recorder's channel.
#include "camera/camera_sound.h"
#include "camera/camera_source.h"
#include "cli/camera_commands.h"
#include "cli/cli_common.h"
#include "cli/wav_recording.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace dvr::cli {

namespace {

using namespace std::chrono_literals;

// Beyond the seconds asked for, how long the sound may take to arrive before the command gives up.
constexpr auto kSlack = 15s;

} // namespace

// Settles all argument errors (exit 2) before contacting the camera, then waits for streaming,
// checks the sound track, and lets the sound's sink fill the WAV file. A failed recording returns
// 1, an interrupted one 130, and only a full one is committed.
int cameraListenCommand(const std::vector<std::string> &args) {
  CameraOptions options;
  if (auto error = parseCameraOptions(args, {}, {"--seconds", "--out"}, options)) {
    std::fprintf(stderr, "dvr-cli listen: %s\n", error->c_str());
    return 2;
  }
  CommonOptions common; // for the checks of the options the recorder form shares
  common.command = "listen";
  common.json = options.json;
  common.extra = options.extra;
  // Only presence is checked here, so the values are dropped; the first missing option is the one
  // reported.
  for (const char *required : {"--seconds", "--out"}) {
    std::string ignored;
    if (auto why = requiredOption(common, required, ignored))
      return argumentError(common, *why);
  }
  double seconds = 0;
  if (auto why = secondsOption(common, "--seconds", 0, true, 3600, seconds))
    return argumentError(common, *why);
  const std::string out = options.extra["--out"];
  if (!namesAWav(out))
    return argumentError(common,
                         "--out " + out + ": listen writes WAV files only; name it FILE.wav");

  // Declared before the source, which holds a pointer to it, so that it is destroyed after the
  // source.
  camera::CameraSound sound;
  camera::CameraSource source(options.config, {}, nullptr, &sound);
  source.start();
  // The extra 5 s let the source reach its own connect timeout first and end with a reason.
  const camera::CameraPhase phase =
      source.waitForPhase({camera::CameraPhase::Streaming, camera::CameraPhase::Ended},
                          options.config.connectTimeout + 5s);
  if (phase != camera::CameraPhase::Streaming) {
    const camera::CameraStatus status = source.status();
    source.stop();
    return reportCameraFailure("listen", status.reason.empty() ? "no answer" : status.reason,
                               options.json);
  }
  const std::optional<AudioTrack> track = sound.track();
  if (!track) {
    source.stop();
    return sessionFailed(common, "No Audio Track", "the camera sends no sound");
  }
  if (!track->playable()) {
    source.stop();
    return sessionFailed(common, "Unsupported Audio", track->problem);
  }

  // The writer needs the track's clock rate, so it is created only now; the failures above return
  // before there is a file.
  std::string error;
  std::unique_ptr<audio::WavWriter> writer = audio::WavWriter::create(out, track->clockRate, error);
  if (!writer) {
    source.stop();
    return sessionFailed(common, "Cannot Write", error);
  }
  // Rounds to the nearest sample: 2.5 s at 8000 Hz gives 20000. A tiny duration would round to 0,
  // so at least one sample is asked for.
  const auto target = std::max<uint64_t>(1, static_cast<uint64_t>(seconds * track->clockRate + 0.5));
  WavRecording recording(*writer, target);
  sound.setSink(&recording);
  // For 10 s of sound the wait lasts at most 25 s.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)) + kSlack;
  bool full = false;
  {
    // The guard lives only for the wait, but requested() is static and is asked again below to
    // choose the result.
    const ListenInterrupt interrupt;
    // Besides the deadline, an interrupt, a track that vanishes or turns unplayable, or a stream
    // that ends stops the wait early.
    full = recording.waitFull(deadline, [&] {
      const std::optional<AudioTrack> now = sound.track();
      return ListenInterrupt::requested() || !now || !now->playable() ||
             source.status().phase != camera::CameraPhase::Streaming;
    });
  }
  // The recording and the writer are locals destroyed before the sound, so the sound must let go
  // of them before any return below.
  sound.setSink(nullptr);
  // Track and status are read before stop(), because the checks below ask whether the camera was
  // still streaming when the wait ended.
  const std::optional<AudioTrack> trackAtEnd = sound.track();
  const camera::CameraStatus status = source.status();
  source.stop();

  // The causes are tried from the most specific down; what remains at the end is sound that came
  // too slowly or not at all.
  if (!full) {
    if (ListenInterrupt::requested()) {
      sessionFailed(common, "Cancelled",
                    "stopped before " + out + " was complete; no file written");
      // 130 is the shell's convention for a command ended by Ctrl-C (128 + signal 2); it replaces
      // the 1 that sessionFailed returns.
      return 130;
    }
    if (recording.failed())
      return sessionFailed(common, "Cannot Write", "writing " + out + " failed");
    if (trackAtEnd && !trackAtEnd->playable())
      return sessionFailed(common, "Unsupported Audio", trackAtEnd->problem);
    if (status.phase != camera::CameraPhase::Streaming)
      return reportCameraFailure("listen", status.reason.empty() ? "stream lost" : status.reason,
                                 options.json);
    if (recording.otherRate() != 0)
      return sessionFailed(common, "Unsupported Audio",
                           "the sound decodes at " + std::to_string(recording.otherRate()) +
                               " Hz, the stream says " + std::to_string(track->clockRate));
    return sessionFailed(common, writer->samples() == 0 ? "No Sound" : "Incomplete Sound",
                         "got " + std::to_string(writer->samples()) + " of " +
                             std::to_string(target) + " samples in time");
  }
  if (!writer->commit(error))
    return sessionFailed(common, "Cannot Write", error);

  // Computed from the samples written, not from the seconds asked for: 20000 samples at 8000 Hz
  // print as 2.500.
  const double recorded = static_cast<double>(writer->samples()) / track->clockRate;
  const auto samples = static_cast<unsigned long long>(writer->samples());
  const auto units = static_cast<unsigned long long>(sound.units());
  const auto decodeErrors = static_cast<unsigned long long>(sound.decodeErrors());
  if (options.json) {
    std::printf("{\"status\": \"Done\", \"codec\": %s, \"rate\": %d, \"samples\": %llu, "
                "\"seconds\": %.3f, \"packets\": %llu, \"decode_errors\": %llu, \"file\": %s}\n",
                jsonString(track->encodingName()).c_str(), track->clockRate, samples, recorded,
                units, decodeErrors, jsonString(out).c_str());
  } else {
    std::printf("status: Done\ncodec: %s\nrate: %d\nsamples: %llu\nseconds: %.3f\npackets: %llu\n"
                "decode errors: %llu\nfile: %s\n",
                track->encodingName(), track->clockRate, samples, recorded, units, decodeErrors,
                out.c_str());
  }
  return 0;
}

} // namespace dvr::cli
