// dvr-cli playback: goes to a moment of the recorder's archive, reaches a speed with the button
// presses a user would make, prints the playback clock once a second and what each channel showed.
#include "calendar/utc_dates.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_playback_view.h"
#include "playback_core/playback_session_owner.h"
#include "playback_core/playback_time.h"

#include <QImage>

#include <array>
#include <chrono>
#include <cstdio>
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

// Keeps the last picture the channel showed.
class LastPictureTile : public TileSink {
public:
  void setImage(const QImage &image) override {
    std::lock_guard guard(m_lock);
    m_image = image; // implicitly shared: the render thread writes its next picture elsewhere
  }
  void showLogo() override {}
  double tileWidth() const override { return 0; }
  QImage image() const {
    std::lock_guard guard(m_lock);
    return m_image;
  }

private:
  mutable std::mutex m_lock; // guards m_image
  QImage m_image;
};

struct GoToMoment {
  int64_t day = 0;
  int hour = 0, minute = 0, second = 0;
};

bool parseMoment(const std::string &text, GoToMoment &out) {
  int year = 0, month = 0, day = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %d:%d:%d%c", &year, &month, &day, &out.hour,
                  &out.minute, &out.second, &extra) != 6) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > calendar::getDayCountOfMonth(year, month)) {
    return false;
  }
  out.day = calendar::daysFromCivil(year, month, day) * calendar::kSecondsPerDay;
  return goToTime(out.day, out.hour, out.minute, out.second).has_value();
}

} // namespace

int playbackCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto error =
          parseCommon(args, {"--label"},
                      {"--from", "--speed", "--seconds", "--channel", "--snapshot"}, options)) {
    std::fprintf(stderr, "dvr-cli playback: %s\n", error->c_str());
    return 2;
  }
  GoToMoment from;
  if (!parseMoment(options.extra["--from"], from)) {
    std::fprintf(stderr, "dvr-cli playback: --from takes \"YYYY-MM-DD HH:MM:SS\"\n");
    return 2;
  }
  const std::string speedName = options.extra.count("--speed") ? options.extra["--speed"] : "x1";
  int32_t target = -1;
  for (const auto &[name, code] : kSpeeds) {
    if (speedName == name)
      target = code;
  }
  const int seconds =
      options.extra.count("--seconds") ? std::atoi(options.extra["--seconds"].c_str()) : 10;
  const bool wantSnapshot = options.extra.count("--snapshot") != 0;
  const int channel =
      options.extra.count("--channel") ? std::atoi(options.extra["--channel"].c_str()) - 1 : 0;
  if (target < 0 || seconds <= 0 || channel < 0 || channel > 15 ||
      (options.extra.count("--channel") != 0) != wantSnapshot) {
    std::fprintf(stderr, "dvr-cli playback: --speed x1|ff2|ff4|ff8|ff16|rew1|rew2|rew4|rew8|"
                         "rew16, --seconds N > 0, --channel 1..16 together with --snapshot\n");
    return 2;
  }

  HeadlessPlaybackView view;
  std::array<LastPictureTile, kMaxChannels> tiles;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    view.setTile(ch, &tiles[static_cast<size_t>(ch)]);
  PlaybackSessionOwner owner(view);
  PlaybackSession &session = owner.session();
  owner.pipeline().setBurnLabels(options.extra.count("--label") != 0);
  session.setInputs(options.host, options.port, options.id, options.password);
  session.m_isConnected.store(true);
  session.startSearchCommThread();

  // Every channel answers PLAY first: the recorder is paused then, and a go-to before that
  // pause would be undone by it.
  if (session.waitForState({SessionState::AllChannelsPlaying, SessionState::Idle},
                           std::chrono::seconds(30)) != SessionState::AllChannelsPlaying) {
    const std::string status = view.lastStatus();
    session.stopSearchCommThread();
    std::printf("status: %s\n", status == "Connected" ? "Connection Failed" : status.c_str());
    return 1;
  }
  session.goTo(from.day, from.hour, from.minute, from.second);
  for (const TransportButton b :
       pressesToReach(target, kPlayX1).value_or(std::vector<TransportButton>{})) {
    session.press(b);
  }

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::vector<std::string> times;
  int32_t shown = 0;
  for (int i = 1; i <= seconds; ++i) {
    const auto tick = start + std::chrono::seconds(i);
    // Sleeps to the next second, or returns early when the session ends.
    session.waitForState(
        {SessionState::Idle, SessionState::TearingDown},
        std::chrono::duration_cast<std::chrono::milliseconds>(tick - Clock::now()));
    const SessionState state = session.state();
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

  const SessionState state = session.state();
  const bool failed = state == SessionState::Idle || state == SessionState::TearingDown;
  const int count = session.channelCount();
  std::vector<uint64_t> framesShown;
  uint64_t total = 0;
  for (int ch = 0; ch < count; ++ch) {
    framesShown.push_back(owner.pipeline().stats(ch).framesRendered);
    total += framesShown.back();
  }
  std::string status = failed ? view.lastStatus() : "Connected";
  session.stopSearchCommThread();
  const int exitCode = !failed && total > 0 ? 0 : 1;
  if (!failed && total == 0)
    status = "No pictures shown";

  std::string saved;
  if (wantSnapshot) {
    const QImage image = tiles[static_cast<size_t>(channel)].image();
    if (!image.isNull() && image.save(QString::fromStdString(options.extra["--snapshot"]), "PNG")) {
      saved = options.extra["--snapshot"];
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
    std::printf("]%s}\n", saved.empty() ? "" : (", \"snapshot\": " + jsonString(saved)).c_str());
  } else {
    for (int ch = 0; ch < count; ++ch) {
      std::printf("channel: %d frames_shown: %llu\n", ch + 1,
                  static_cast<unsigned long long>(framesShown[static_cast<size_t>(ch)]));
    }
    if (!saved.empty())
      std::printf("saved: %s\n", saved.c_str());
    if (exitCode != 0)
      std::printf("status: %s\n", status.c_str());
  }
  return exitCode;
}

} // namespace dvr::cli
