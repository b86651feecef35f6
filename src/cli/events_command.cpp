// dvr-cli events: the motion starts and ends the recorder reports, one row each as it happens.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "connections/connection_hub.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace dvr::cli {

namespace {

// "2026-12-16T14:50:01.234Z": one word, so that a row splits on blanks into its fields.
std::string isoTime(int64_t unixMs) {
  const int64_t seconds = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
  const auto t = static_cast<time_t>(seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[48];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(unixMs - seconds * 1000));
  return text;
}

void printRow(FILE *out, const MotionEvent &row) {
  std::fprintf(out, "time: %s channel: %d event: %s\n", isoTime(row.timeMs).c_str(),
               row.channel + 1, motionChangeName(row.change));
  std::fflush(out);
}

} // namespace

int eventsCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto exit = parseCommon("events", args, {}, {"--seconds"}, options))
    return *exit;
  std::string secondsText;
  if (auto why = requiredOption(options, "--seconds", secondsText))
    return argumentError(options, *why);
  double seconds = 0;
  constexpr double kWeek = 7 * 86400;
  if (auto why = secondsOption(options, "--seconds", 0, true, kWeek, seconds))
    return argumentError(options, *why);
  // With --json, standard output holds only the final array; the rows go to standard error as
  // they happen.
  FILE *rowsOut = options.json ? stderr : stdout;

  HeadlessView view;
  DiscardingTiles tiles(view);
  LiveConnection owner = ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view);
  RecorderSession &recorder = owner.recorder();
  recorder.setInputs(options.host, options.port, options.id, options.password);
  // Events need no pictures: no channel's video is switched on.
  recorder.queueLiveLayout(ChannelsOnScreen{});
  recorder.startTcpCommThread();

  using Clock = std::chrono::steady_clock;
  const SessionState reached = recorder.waitForState(
      {SessionState::AllChannelsPlaying, SessionState::Idle}, std::chrono::seconds(30));
  if (reached != SessionState::AllChannelsPlaying) {
    const SessionStatus status = recorder.status();
    recorder.stopTcpCommThread();
    return sessionFailed(options, status.active() ? "Connection Failed" : status.text);
  }

  const MotionEvents &events = recorder.motionEvents();
  std::vector<MotionEvent> seen;
  uint64_t last = 0;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
  // The list keeps the newest rows only; a reader that fell that far behind says so.
  auto take = [&] {
    const std::vector<MotionEvent> rows = events.rowsAfter(last);
    if (!rows.empty() && rows.front().sequence != last + 1) {
      std::fprintf(stderr, "dvr-cli events: %llu rows were dropped before they were read\n",
                   static_cast<unsigned long long>(rows.front().sequence - last - 1));
    }
    for (const MotionEvent &row : rows) {
      printRow(rowsOut, row);
      seen.push_back(row);
      last = row.sequence;
    }
  };
  while (recorder.status().connected()) {
    const auto now = Clock::now();
    if (now >= end)
      break;
    // Short waits, so that a session that ends is noticed soon.
    const auto slice = std::min<Clock::duration>(end - now, std::chrono::milliseconds(200));
    events.waitForRowsAfter(last, std::chrono::duration_cast<std::chrono::milliseconds>(slice) +
                                      std::chrono::milliseconds(1));
    take();
  }
  take();
  const SessionStatus ended = recorder.status();
  recorder.stopTcpCommThread();

  if (options.json) {
    std::printf("[");
    for (size_t i = 0; i < seen.size(); ++i) {
      std::printf("%s{\"time\": %s, \"channel\": %d, \"event\": %s}", i ? ", " : "",
                  jsonString(isoTime(seen[i].timeMs)).c_str(), seen[i].channel + 1,
                  jsonString(motionChangeName(seen[i].change)).c_str());
    }
    std::printf("]\n");
  }
  if (!ended.connected()) {
    // The rows so far stand; the session's end is the failure.
    std::fprintf(stderr, "dvr-cli events: the session ended: %s\n", ended.text.c_str());
    if (!options.json)
      std::printf("status: %s\n", ended.text.c_str());
    return 1;
  }
  return 0;
}

} // namespace dvr::cli
