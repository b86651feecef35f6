// dvr-cli playback: goes to a moment of the recorder's archive, reaches a speed with the button
// presses a user would make, prints the playback clock once a second and what each channel showed.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "cli/utc_moment.h"
#include "connections/playback_connection.h"
#include "media/stats_report.h"
#include "playback_core/playback_time.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace dvr::cli {
namespace {

using namespace transport;

// The speeds a user reaches with the transport buttons after a go-to.
constexpr std::pair<const char *, int32_t> kSpeeds[] = {
    {"x1", kPlayX1},  {"ff2", kFfX2},   {"ff4", kFfX4},   {"ff8", kFfX8},   {"ff16", kFfX16},
    {"rew1", kRewX1}, {"rew2", kRewX2}, {"rew4", kRewX4}, {"rew8", kRewX8}, {"rew16", kRewX16},
};

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Keeps the last picture the channel showed, and when the first one after a mark came.
class LastPictureTile : public TileSink {
public:
  void setImage(const QImage &image) override {
    int64_t unset = 0;
    m_firstAfterMarkNs.compare_exchange_strong(unset, steadyNs());
    std::lock_guard guard(m_lock);
    m_image = image; // implicitly shared: the render thread writes its next picture elsewhere
  }
  void mark() { m_firstAfterMarkNs.store(0); }
  // Steady nanoseconds of the first picture since mark(); 0 = none yet.
  int64_t firstAfterMark() const { return m_firstAfterMarkNs.load(); }
  void showLogo() override {}
  double tileWidth() const override { return 0; }
  QImage image() const {
    std::lock_guard guard(m_lock);
    return m_image;
  }

private:
  mutable std::mutex m_lock; // guards m_image
  QImage m_image;
  std::atomic<int64_t> m_firstAfterMarkNs{-1};
};

// Archive seconds from the first to the last clock line.
int64_t utcSecondsBetween(const std::vector<std::string> &times) {
  auto parse = [](const std::string &text) {
    std::tm parts{};
    std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &parts.tm_year, &parts.tm_mon,
                &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec);
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&parts));
  };
  return parse(times.back()) - parse(times.front());
}

} // namespace

int playbackCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto exit =
          parseCommon("playback", args, {"--label", "--stats"},
                      {"--from", "--speed", "--seconds", "--channel", "--snapshot"}, options))
    return *exit;
  std::string fromText;
  if (auto why = requiredOption(options, "--from", fromText))
    return argumentError(options, *why);
  std::string why;
  const std::optional<UtcMoment> from = parseUtcMoment(fromText, why);
  if (!from)
    return argumentError(options, "--from " + fromText + ": " + why);
  if (!goToTime(from->dayStart(), from->hour, from->minute, from->second))
    return argumentError(options, "--from " + fromText +
                                      ": outside the recorder's clock (1901-12-13 to 2038-01-19)");
  const std::string speedName = options.extra.count("--speed") ? options.extra["--speed"] : "x1";
  int32_t target = -1;
  for (const auto &[name, code] : kSpeeds) {
    if (speedName == name)
      target = code;
  }
  if (target < 0)
    return argumentError(options, "--speed " + speedName +
                                      ": not one of x1, ff2, ff4, ff8, ff16, rew1, rew2, rew4, "
                                      "rew8, rew16");
  long secondsLong = 10;
  if (auto bad = wholeNumberOption(options, "--seconds", 1, 86400, secondsLong))
    return argumentError(options, *bad);
  const int seconds = static_cast<int>(secondsLong);
  const bool wantSnapshot = options.extra.count("--snapshot") != 0;
  const bool haveChannel = options.extra.count("--channel") != 0;
  if (haveChannel != wantSnapshot)
    return argumentError(options, haveChannel ? "--channel needs --snapshot FILE.png"
                                              : "--snapshot needs --channel C");
  long channelNumber = 1;
  if (auto bad = wholeNumberOption(options, "--channel", 1, 16, channelNumber))
    return argumentError(options, *bad);
  const int channel = static_cast<int>(channelNumber) - 1;

  HeadlessView view;
  std::array<LastPictureTile, kMaxChannels> tiles;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    view.setTile(ch, &tiles[static_cast<size_t>(ch)]);
  PlaybackConnection owner =
      ConnectionHub::process().open<PlaybackSession, PlaybackMediaPipeline>(view);
  PlaybackSession &session = owner.session();
  owner.pipeline().setBurnLabels(options.extra.count("--label") != 0);
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  session.startSearchCommThread();

  // Every channel answers PLAY first: the recorder is paused then, and a go-to before that
  // pause would be undone by it.
  if (session.recorder().waitForState({SessionState::AllChannelsPlaying, SessionState::Idle},
                                      std::chrono::seconds(30)) !=
      SessionState::AllChannelsPlaying) {
    const SessionStatus status = session.recorder().status();
    session.stopSearchCommThread();
    return sessionFailed(options, status.active() ? "Connection Failed" : status.text);
  }
  const int count = session.recorder().channelCount();
  // The go-to comes while the recorder is paused, so every picture after it is of the new time.
  for (int ch = 0; ch < count; ++ch)
    tiles[static_cast<size_t>(ch)].mark();
  const int64_t goToNs = steadyNs();
  session.goTo(from->dayStart(), from->hour, from->minute, from->second);
  const std::vector<TransportButton> presses =
      pressesToReach(target, kPlayX1).value_or(std::vector<TransportButton>{});
  for (const TransportButton b : presses)
    session.press(b);
  // What the picture path did from here on, and the CPU it took.
  const bool stats = options.extra.count("--stats") != 0;
  // The seconds asked for are seconds of playback: they start once a picture of the new time is
  // shown and the recorder has reported the playback clock, however long that takes on a busy
  // machine (10 s at most). With --stats the figures are of steady playback: they start once
  // every tile has its first picture of the new time (that wait is a figure of its own) and a
  // second more has passed.
  auto tilesShowing = [&](bool every) {
    int showing = 0;
    for (int ch = 0; ch < count; ++ch)
      showing += tiles[static_cast<size_t>(ch)].firstAfterMark() > 0 ? 1 : 0;
    return every ? showing == count : showing > 0;
  };
  auto started = [&] {
    return stats ? tilesShowing(true) : tilesShowing(false) && session.playbackClockTime() != 0;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!started() && std::chrono::steady_clock::now() < until &&
         session.recorder().waitForState({SessionState::Idle}, std::chrono::milliseconds(10)) !=
             SessionState::Idle) {
  }
  if (stats)
    session.recorder().waitForState({SessionState::Idle}, std::chrono::seconds(1));
  owner.pipeline().resetStats();
  const double cpuBefore = processCpuSeconds();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::vector<std::string> times;
  int32_t shown = 0;
  for (int i = 1; i <= seconds; ++i) {
    const auto tick = start + std::chrono::seconds(i);
    // Sleeps to the next second, or returns early when the session ends.
    session.recorder().waitForState(
        {SessionState::Idle, SessionState::TearingDown},
        std::chrono::duration_cast<std::chrono::milliseconds>(tick - Clock::now()));
    const SessionState state = session.recorder().state();
    if (state == SessionState::Idle || state == SessionState::TearingDown)
      break;
    // The clock keeps its last time while the recorder has not reported one in the new state.
    if (const int32_t t = session.playbackClockTime(); t != 0)
      shown = t;
    if (shown == 0)
      continue;
    times.push_back(formatUtc(shown));
    if (!options.json) {
      std::printf("time: %s\n", times.back().c_str());
      std::fflush(stdout);
    }
  }

  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = processCpuSeconds() - cpuBefore;
  const SessionState state = session.recorder().state();
  const bool failed = state == SessionState::Idle || state == SessionState::TearingDown;
  std::vector<ChannelStatsSnapshot> figures;
  std::vector<uint64_t> framesShown;
  uint64_t total = 0;
  int64_t firstPictureNs = 0;
  int64_t lastPictureNs = 0;
  for (int ch = 0; ch < count; ++ch) {
    figures.push_back(owner.pipeline().stats(ch));
    framesShown.push_back(figures.back().framesRendered);
    total += framesShown.back();
    const int64_t first = tiles[static_cast<size_t>(ch)].firstAfterMark();
    if (first > 0) {
      firstPictureNs = firstPictureNs == 0 ? first : std::min(firstPictureNs, first);
      lastPictureNs = std::max(lastPictureNs, first);
    }
  }
  // The picture to save and its recorder time, read together: with the render thread stopped
  // neither changes any more (the session's teardown would forget the time).
  QImage snapshot;
  ShownPicture snapshotPicture;
  if (wantSnapshot && !failed) {
    owner.pipeline().stopRenderThread();
    snapshot = tiles[static_cast<size_t>(channel)].image();
    snapshotPicture = owner.pipeline().shownPicture(channel);
  }
  if (failed) // the end text comes with Idle
    session.recorder().waitForState({SessionState::Idle}, std::chrono::seconds(5));
  std::string status = failed ? session.recorder().status().text : "Connected";
  session.stopSearchCommThread();
  const int exitCode = !failed && total > 0 ? 0 : 1;
  if (!failed && total == 0)
    status = "No pictures shown";

  std::string saved;
  std::string savedTime;
  if (wantSnapshot) {
    if (snapshot.isNull())
      snapshot = tiles[static_cast<size_t>(channel)].image();
    if (!snapshot.isNull() &&
        snapshot.save(QString::fromStdString(options.extra["--snapshot"]), "PNG")) {
      saved = options.extra["--snapshot"];
      if (snapshotPicture.serial != 0)
        savedTime = formatUtc(snapshotPicture.recorderSeconds());
    } else {
      std::fprintf(stderr, "dvr-cli playback: no picture of channel %d saved\n", channel + 1);
    }
  }

  if (options.json) {
    std::printf("{\"status\": %s, \"times\": [", jsonString(status).c_str());
    for (size_t i = 0; i < times.size(); ++i) {
      std::printf("%s%s", i ? ", " : "", jsonString(times[i]).c_str());
    }
    std::printf("], \"channels\": [");
    for (int ch = 0; ch < count; ++ch) {
      std::printf("%s{\"channel\": %d, \"frames_shown\": %llu}", ch ? ", " : "", ch + 1,
                  static_cast<unsigned long long>(framesShown[static_cast<size_t>(ch)]));
    }
    std::string snapshotFields;
    if (!saved.empty())
      snapshotFields += ", \"snapshot\": " + jsonString(saved);
    if (!savedTime.empty())
      snapshotFields += ", \"snapshot_time\": " + jsonString(savedTime);
    std::printf("]%s}\n", snapshotFields.c_str());
  } else {
    if (stats) {
      // The benchmark's figures: go-to to the first picture (on the first channel and on every
      // channel), the clock's pace, and the CPU of the measured stretch.
      auto ms = [&](int64_t ns) { return ns > 0 ? static_cast<double>(ns - goToNs) / 1e6 : -1.0; };
      const double pace = times.size() >= 2 ? static_cast<double>(utcSecondsBetween(times)) /
                                                  static_cast<double>(times.size() - 1)
                                            : 0;
      std::printf("goto_first_picture_ms: %.1f\ngoto_every_channel_ms: %.1f\n"
                  "clock_seconds_per_second: %.2f\nseconds: %.2f\ncpu_seconds: %.3f\n"
                  "rss_kb: %ld\n",
                  ms(firstPictureNs), ms(lastPictureNs), pace, elapsed, cpu, processResidentKb());
    }
    for (int ch = 0; ch < count; ++ch) {
      const ChannelStatsSnapshot &f = figures[static_cast<size_t>(ch)];
      if (!stats) {
        std::printf("channel: %d frames_shown: %llu\n", ch + 1,
                    static_cast<unsigned long long>(f.framesRendered));
        continue;
      }
      std::printf("channel: %d frames_shown: %llu frames_received: %llu frames_decoded: %llu "
                  "dropped_gap: %llu dropped_overflow: %llu dropped_gate: %llu "
                  "dropped_too_long: %llu size: %dx%d latency_p50_ms: %.2f "
                  "latency_p99_ms: %.2f\n",
                  ch + 1, static_cast<unsigned long long>(f.framesRendered),
                  static_cast<unsigned long long>(f.framesReceived),
                  static_cast<unsigned long long>(f.framesDecoded),
                  static_cast<unsigned long long>(f.droppedGap),
                  static_cast<unsigned long long>(f.droppedOverflow),
                  static_cast<unsigned long long>(f.droppedGate),
                  static_cast<unsigned long long>(f.droppedTooLong), f.width, f.height,
                  f.latencyMedianMs, f.latencyP99Ms);
    }
    if (!saved.empty())
      std::printf("saved: %s\n", saved.c_str());
    if (!savedTime.empty())
      std::printf("snapshot_time: %s\n", savedTime.c_str());
    if (exitCode != 0)
      std::printf("status: %s\n", status.c_str());
  }
  return exitCode;
}

} // namespace dvr::cli
