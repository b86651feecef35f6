// dvr-cli stats: streams channels for a while and prints what the picture path did with them.
#include "cli/camera_commands.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "connections/connection_hub.h"
#include "media/stats_report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace dvr::cli {

// Runs in three stretches: connect, warm up, measure. The figures cover only the last one, from
// resetStats to the readings taken just before the session is stopped.
int statsCommand(const std::vector<std::string> &args) {
  if (isCameraArgument(args))
    return cameraStatsCommand(args);
  CommonOptions options;
  if (auto exit =
          parseCommon("stats", args, {},
                      {"--seconds", "--channels", "--progress", "--warmup", "--frames"}, options))
    return *exit;
  double seconds = 10;
  double progress = 0;
  double warmup = 1;
  // 604800 seconds, the upper limit given for both --seconds and --progress.
  constexpr double kWeek = 7 * 86400;
  if (auto why = secondsOption(options, "--seconds", 0, true, kWeek, seconds))
    return argumentError(options, *why);
  if (auto why = secondsOption(options, "--progress", 0, false, kWeek, progress))
    return argumentError(options, *why);
  if (auto why = secondsOption(options, "--warmup", 0, false, 3600, warmup))
    return argumentError(options, *why);
  long frames = 0; // 0: the whole --seconds
  if (auto why = wholeNumberOption(options, "--frames", 1, 1'000'000'000, frames))
    return argumentError(options, *why);
  // Channel indexes from 0. Without --channels the list stays empty, which stands for every
  // channel until the recorder's count is known.
  std::vector<int> wanted;
  if (options.extra.count("--channels") && !parseChannelList(options.extra["--channels"], wanted)) {
    return argumentError(options, "--channels " + options.extra["--channels"] +
                                      ": not a list of channels 1 to 16 such as 1,2,5-8");
  }
  // With --json, standard output holds only the final document.
  FILE *progressOut = options.json ? stderr : stdout;

  HeadlessView view;
  DiscardingTiles tiles(view);
  LiveConnection owner = ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view);
  LiveSession &session = owner.session();
  LiveMediaPipeline &media = owner.pipeline();
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  // Stream only the channels asked for, as a layout showing just them would.
  if (!wanted.empty())
    session.recorder().queueLiveLayout(ChannelsOnScreen::of(wanted));
  // Started after the inputs and any layout are in place, so the thread finds both from its
  // beginning.
  session.recorder().startTcpCommThread();

  using Clock = std::chrono::steady_clock;
  const SessionState reached = session.recorder().waitForState(
      {SessionState::AllChannelsPlaying, SessionState::Idle}, std::chrono::seconds(30));
  // Reached on a session that ended and on 30 s without every channel playing. The status is read
  // before the stop: a session still active has no end text, so it gets a fixed one.
  if (reached != SessionState::AllChannelsPlaying) {
    const SessionStatus status = session.recorder().status();
    session.recorder().stopTcpCommThread();
    return sessionFailed(options, status.active() ? "Connection Failed" : status.text);
  }
  const int count = session.recorder().channelCount();
  // A recorder with 4 channels gives 0, 1, 2, 3; from here on the loops go through this list
  // alone.
  if (wanted.empty()) {
    for (int ch = 0; ch < count; ++ch)
      wanted.push_back(ch);
  }

  // Warm-up: decoders open, the first key frames and the fonts load. The figures start after it.
  const auto firstPictures = Clock::now() + std::chrono::seconds(10);
  auto allDecoding = [&] {
    for (int ch : wanted)
      if (media.stats(ch).framesDecoded == 0)
        return false;
    return true;
  };
  // A channel that decodes nothing cannot hold this up for good: after 10 s, or when the
  // connection is lost, the command goes on with what it has.
  while (Clock::now() < firstPictures && session.recorder().status().connected() &&
         !allDecoding()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Slept in full on top of the wait for first pictures, and before the reset, so frames decoded
  // meanwhile are not counted.
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  // The counters, the CPU reading and the start time are taken back to back so that they describe
  // the same stretch. Work put between them would distort the figures.
  media.resetStats();
  const double cpuBefore = processCpuSeconds();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  auto nextProgress = start + std::chrono::duration<double>(progress);
  // With --frames the measurement ends as soon as every channel has decoded that many.
  auto enoughFrames = [&] {
    if (frames == 0)
      return false;
    for (int ch : wanted)
      if (media.stats(ch).framesDecoded < static_cast<uint64_t>(frames))
        return false;
    return true;
  };
  // --seconds remains the ceiling even with --frames, and a lost connection ends the loop early.
  while (Clock::now() < end && session.recorder().status().connected() && !enoughFrames()) {
    // The end is noticed only between these sleeps, so a run can last slightly longer than asked.
    // That is why the measured time is printed instead of --seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (progress > 0 && Clock::now() >= nextProgress) {
      uint64_t decoded = 0;
      for (int ch : wanted)
        decoded += media.stats(ch).framesDecoded;
      std::fprintf(progressOut, "progress: elapsed=%.0f rss_kb=%ld frames_decoded=%llu\n",
                   std::chrono::duration<double>(Clock::now() - start).count(), processResidentKb(),
                   static_cast<unsigned long long>(decoded));
      // Standard output is buffered when it goes to a pipe or file; without the flush a reader
      // would get progress lines late and in bulk.
      std::fflush(progressOut);
      // Steps from the time the line was due, not from now, so delays do not add up: with
      // --progress 5 a line printed at 5.04 s is still followed by one due at 10 s.
      nextProgress += std::chrono::duration<double>(progress);
    }
  }
  // Time and CPU are read before the session is stopped, which keeps the teardown out of both.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = processCpuSeconds() - cpuBefore;
  const SessionStatus ended = session.recorder().status();
  // Indexed by channel, not by position in the list: --channels 1,5 fills slots 0 and 4. Copied
  // before the stop, then printed from here.
  std::array<ChannelStatsSnapshot, kMaxChannels> figures{};
  for (int ch : wanted)
    figures[static_cast<size_t>(ch)] = media.stats(ch);
  const std::string status = ended.connected() ? "Connected" : ended.text;
  session.recorder().stopTcpCommThread();

  if (options.json) {
    // Opens the JSON document; the loop below adds one object per channel and the closing brackets
    // follow it.
    std::printf("{\"status\": %s, \"seconds\": %.2f, \"cpu_seconds\": %.3f, \"rss_kb\": %ld, "
                "\"channels\": [",
                jsonString(status).c_str(), elapsed, cpu, processResidentKb());
  } else {
    std::printf("status: %s\nseconds: %.2f\ncpu_seconds: %.3f\nrss_kb: %ld\n", status.c_str(),
                elapsed, cpu, processResidentKb());
  }
  bool first = true;
  for (int ch : wanted) {
    const ChannelStatsSnapshot &f = figures[static_cast<size_t>(ch)];
    // Both formats consume the same arguments in the same order, so a new field has to go into
    // both strings and the argument list at the same place. The leading %s takes the comma between
    // JSON objects and is empty for text, where each line ends itself.
    const char *format =
        options.json
            ? "%s{\"channel\": %d, \"frames_received\": %llu, \"bytes_received\": %llu, "
              "\"frames_decoded\": %llu, "
              "\"frames_shown\": %llu, \"dropped_gap\": %llu, \"dropped_overflow\": %llu, "
              "\"dropped_gate\": %llu, \"dropped_too_long\": %llu, \"dropped_malformed\": %llu, "
              "\"decode_errors\": %llu, \"decoder_resets\": %llu, \"frames_skipped\": %llu, "
              "\"width\": %d, \"height\": %d, \"latency_p50_ms\": %.2f, \"latency_p99_ms\": %.2f}"
            : "%schannel: %d frames_received: %llu bytes_received: %llu frames_decoded: %llu "
              "frames_shown: %llu "
              "dropped_gap: %llu dropped_overflow: %llu dropped_gate: %llu "
              "dropped_too_long: %llu dropped_malformed: %llu decode_errors: %llu "
              "decoder_resets: %llu frames_skipped: %llu size: %dx%d latency_p50_ms: %.2f "
              "latency_p99_ms: %.2f\n";
    std::printf(format, options.json ? (first ? "" : ", ") : "", ch + 1,
                static_cast<unsigned long long>(f.framesReceived),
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
    first = false;
  }
  if (options.json)
    std::printf("]}\n");
  // A connection lost during the measurement gives 1, although the figures up to then have been
  // printed.
  return ended.connected() ? 0 : 1;
}

} // namespace dvr::cli
