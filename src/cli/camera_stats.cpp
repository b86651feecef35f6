// dvr-cli stats rtsp://...: streams the camera for a while and prints what the picture path did
// with its frames, with the figures and names of a recorder channel's.
#include "camera/camera_session.h"
#include "cli/camera_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "media/process_usage.h"
#include "media/stream_stats.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace dvr::cli {

namespace {

// Both formats take the same arguments in the same order and of the same types, so a figure added
// to one must be added to the other and to the call. The JSON form has no newline, because the
// caller still closes the array and the object; the text form ends its line itself.
void printFigures(const ChannelStatsSnapshot &f, bool json) {
  const char *format =
      json ? "{\"channel\": %d, \"frames_received\": %llu, \"bytes_received\": %llu, "
             "\"frames_decoded\": %llu, "
             "\"frames_shown\": %llu, \"dropped_gap\": %llu, \"dropped_overflow\": %llu, "
             "\"dropped_gate\": %llu, \"dropped_too_long\": %llu, \"dropped_malformed\": %llu, "
             "\"decode_errors\": %llu, \"decoder_resets\": %llu, \"frames_skipped\": %llu, "
             "\"width\": %d, \"height\": %d, \"latency_p50_ms\": %.2f, \"latency_p99_ms\": %.2f}"
           : "channel: %d frames_received: %llu bytes_received: %llu frames_decoded: %llu "
             "frames_shown: %llu "
             "dropped_gap: %llu dropped_overflow: %llu dropped_gate: %llu "
             "dropped_too_long: %llu dropped_malformed: %llu decode_errors: %llu "
             "decoder_resets: %llu frames_skipped: %llu size: %dx%d latency_p50_ms: %.2f "
             "latency_p99_ms: %.2f\n";
  // The casts give %llu exactly the type it reads, whatever integer type the counter has.
  std::printf(format, 1, static_cast<unsigned long long>(f.framesReceived),
              static_cast<unsigned long long>(f.bytesReceived),
              static_cast<unsigned long long>(f.framesDecoded),
              static_cast<unsigned long long>(f.framesRendered),
              static_cast<unsigned long long>(f.droppedGap),
              static_cast<unsigned long long>(f.droppedOverflow),
              static_cast<unsigned long long>(f.droppedGate),
              static_cast<unsigned long long>(f.droppedTooLong),
              static_cast<unsigned long long>(f.droppedMalformed),
              static_cast<unsigned long long>(f.decodeErrors),
              static_cast<unsigned long long>(f.decoderResets),
              static_cast<unsigned long long>(f.framesSkipped), f.width, f.height,
              f.latencyMedianMs, f.latencyP99Ms);
}

} // namespace

int cameraStatsCommand(const std::vector<std::string> &args) {
  CameraOptions options;
  if (auto error = parseCameraOptions(
          args, {}, {"--seconds", "--channels", "--progress", "--warmup"}, options)) {
    std::fprintf(stderr, "dvr-cli stats: %s\n", error->c_str());
    return 2;
  }
  // atof gives 0 for text without a number, which the check for a positive length refuses.
  const double seconds =
      options.extra.count("--seconds") ? std::atof(options.extra["--seconds"].c_str()) : 10;
  // 0 stands for no progress lines.
  const double progress =
      options.extra.count("--progress") ? std::atof(options.extra["--progress"].c_str()) : 0;
  const double warmup =
      options.extra.count("--warmup") ? std::atof(options.extra["--warmup"].c_str()) : 1;
  const bool channelsOk = !options.extra.count("--channels") || options.extra["--channels"] == "1";
  if (seconds <= 0 || progress < 0 || warmup < 0 || !channelsOk) {
    std::fprintf(stderr, "dvr-cli stats: --seconds must be positive (a camera has channel 1)\n");
    return 2;
  }

  HeadlessView view;
  DiscardingTile tile;
  view.setTile(0, &tile);
  camera::CameraSession session(options.config, view);
  LiveMediaPipeline &media = session.pipeline();
  camera::CameraSource &source = session.source();
  session.start();
  // Asks the source afresh at each call, so the loops below notice a lost stream on their next
  // turn.
  const auto streaming = [&] { return source.status().phase == camera::CameraPhase::Streaming; };

  using Clock = std::chrono::steady_clock;
  // The wait is bounded by the connect timeout plus 5 seconds. The phase test after it decides
  // what came of it, so a timeout and an ended session take the same way out.
  source.waitForPhase({camera::CameraPhase::Streaming, camera::CameraPhase::Ended},
                      options.config.connectTimeout + std::chrono::seconds(5));
  if (!streaming()) {
    const camera::CameraStatus status = source.status();
    session.stop();
    return reportCameraFailure("stats", status.reason.empty() ? "no answer" : status.reason,
                               options.json);
  }
  // Warm-up: the decoder opens, the first key frame comes. The figures start after it.
  const auto firstPicture = Clock::now() + std::chrono::seconds(10);
  // Running out of the 10 seconds is no failure: the measurement goes ahead, and its figures show
  // what was or was not decoded.
  while (Clock::now() < firstPicture && streaming() && media.stats(0).framesDecoded == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  // Clears what the warm-up counted. CPU time and the clock are read right after it, so that all
  // three cover the same span.
  media.resetStats();
  const double cpuBefore = processCpuSeconds();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  // Adding a duration in double gives a time point counted in double, so steps such as 0.25 s can
  // be added to it later without a conversion to clock ticks.
  auto nextProgress = start + std::chrono::duration<double>(progress);
  while (Clock::now() < end && streaming()) {
    // The end is noticed up to about 50 ms late, so a run of 10 seconds may last 10.05; the time
    // printed is therefore measured, not taken from the option.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (progress > 0 && Clock::now() >= nextProgress) {
      std::printf("progress: elapsed=%.0f rss_kb=%ld frames_decoded=%llu\n",
                  std::chrono::duration<double>(Clock::now() - start).count(), processResidentKb(),
                  static_cast<unsigned long long>(media.stats(0).framesDecoded));
      // Standard output into a pipe is buffered in blocks; flushing makes the line appear when it
      // is due.
      std::fflush(stdout);
      // Steps from the planned moment, not from now: with steps of 2 s, a line printed at 2.04 is
      // followed by one due at 4.00, so lateness does not add up.
      nextProgress += std::chrono::duration<double>(progress);
    }
  }
  // Time, CPU, figures and status are taken before stop(), so that shutting down neither counts
  // nor changes the verdict.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = processCpuSeconds() - cpuBefore;
  const ChannelStatsSnapshot figures = media.stats(0);
  const camera::CameraStatus status = source.status();
  const bool stillStreaming = status.phase == camera::CameraPhase::Streaming;
  session.stop();

  const std::string statusText = stillStreaming ? "streaming" : status.reason;
  if (options.json) {
    // jsonString adds the quotes itself, so the format has none around the status.
    std::printf("{\"status\": %s, \"seconds\": %.2f, \"cpu_seconds\": %.3f, \"rss_kb\": %ld, "
                "\"channels\": [",
                jsonString(statusText).c_str(), elapsed, cpu, processResidentKb());
  } else {
    std::printf("status: %s\nseconds: %.2f\ncpu_seconds: %.3f\nrss_kb: %ld\n", statusText.c_str(),
                elapsed, cpu, processResidentKb());
  }
  printFigures(figures, options.json);
  if (options.json)
    std::printf("]}\n");
  // A stream lost midway still gets its figures printed, but the reason goes to standard error and
  // the exit status is 1.
  if (!stillStreaming) {
    std::fprintf(stderr, "dvr-cli stats: %s\n", statusText.c_str());
  }
  return stillStreaming ? 0 : 1;
}

} // namespace dvr::cli
