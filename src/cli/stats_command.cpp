// dvr-cli stats: streams channels for a while and prints what the picture path did with them.
#include "cli/camera_commands.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "media/live_session_owner.h"
#include "media/stats_report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace dvr::cli {

int statsCommand(const std::vector<std::string> &args) {
  if (isCameraArgument(args)) return cameraStatsCommand(args);
  CommonOptions options;
  if (auto error =
          parseCommon(args, {}, {"--seconds", "--channels", "--progress", "--warmup"}, options)) {
    std::fprintf(stderr, "dvr-cli stats: %s\n", error->c_str());
    return 2;
  }
  const double seconds =
      options.extra.count("--seconds") ? std::atof(options.extra["--seconds"].c_str()) : 10;
  const double progress =
      options.extra.count("--progress") ? std::atof(options.extra["--progress"].c_str()) : 0;
  const double warmup =
      options.extra.count("--warmup") ? std::atof(options.extra["--warmup"].c_str()) : 1;
  std::vector<int> wanted;
  if (options.extra.count("--channels") && !parseChannelList(options.extra["--channels"], wanted)) {
    std::fprintf(stderr, "dvr-cli stats: --channels takes a list such as 1,2,5-8\n");
    return 2;
  }
  if (seconds <= 0 || progress < 0 || warmup < 0) {
    std::fprintf(stderr, "dvr-cli stats: --seconds must be positive\n");
    return 2;
  }

  HeadlessView view;
  std::array<DiscardingTile, kMaxChannels> tiles;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    view.setTile(ch, &tiles[static_cast<size_t>(ch)]);
  LiveSessionOwner owner(view);
  LiveSession &session = owner.session();
  LiveMediaPipeline &media = owner.pipeline();
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  session.recorder().startTcpCommThread();

  using Clock = std::chrono::steady_clock;
  const SessionState reached = session.recorder().waitForState(
      {SessionState::AllChannelsPlaying, SessionState::Idle}, std::chrono::seconds(30));
  if (reached != SessionState::AllChannelsPlaying) {
    const SessionStatus status = session.recorder().status();
    session.recorder().stopTcpCommThread();
    std::printf("status: %s\n", status.active() ? "Connection Failed" : status.text.c_str());
    return 1;
  }
  const int count = session.recorder().channelCount();
  if (wanted.empty()) {
    for (int ch = 0; ch < count; ++ch)
      wanted.push_back(ch);
  }
  // Stream only the channels asked for, as a layout showing just them would.
  for (int ch = 0; ch < count; ++ch) {
    if (std::find(wanted.begin(), wanted.end(), ch) == wanted.end())
      session.recorder().liveTransfer(ch, 0);
  }

  // Warm-up: decoders open, the first key frames and the fonts load. The figures start after it.
  const auto firstPictures = Clock::now() + std::chrono::seconds(10);
  auto allDecoding = [&] {
    for (int ch : wanted)
      if (media.stats(ch).framesDecoded == 0)
        return false;
    return true;
  };
  while (Clock::now() < firstPictures && session.recorder().status().connected() &&
         !allDecoding()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  media.resetStats();
  const double cpuBefore = processCpuSeconds();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  auto nextProgress = start + std::chrono::duration<double>(progress);
  while (Clock::now() < end && session.recorder().status().connected()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (progress > 0 && Clock::now() >= nextProgress) {
      uint64_t decoded = 0;
      for (int ch : wanted)
        decoded += media.stats(ch).framesDecoded;
      std::printf("progress: elapsed=%.0f rss_kb=%ld frames_decoded=%llu\n",
                  std::chrono::duration<double>(Clock::now() - start).count(), processResidentKb(),
                  static_cast<unsigned long long>(decoded));
      std::fflush(stdout);
      nextProgress += std::chrono::duration<double>(progress);
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = processCpuSeconds() - cpuBefore;
  const SessionStatus ended = session.recorder().status();
  std::array<ChannelStatsSnapshot, kMaxChannels> figures{};
  for (int ch : wanted)
    figures[static_cast<size_t>(ch)] = media.stats(ch);
  const std::string status = ended.connected() ? "Connected" : ended.text;
  session.recorder().stopTcpCommThread();

  if (options.json) {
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
  return ended.connected() ? 0 : 1;
}

} // namespace dvr::cli
