// dvr-cli export: one channel of the recorder's archive between two times into an MP4 file, by
// stream copy of the recorded H.264.
#include "calendar/utc_dates.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "playback_core/clip_export.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dvr::cli {
namespace {

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void cancelExport(int) { g_cancel.store(true); }

// "YYYY-MM-DD HH:MM:SS" as Unix seconds (UTC, the recorder's wall clock); nullopt when the text
// is not a real moment of that form.
std::optional<int64_t> parseUtc(const std::string &text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                  &second, &extra) != 6)
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > calendar::getDayCountOfMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
    return std::nullopt;
  return calendar::daysFromCivil(year, month, day) * calendar::kSecondsPerDay + hour * 3600 +
         minute * 60 + second;
}

bool exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

} // namespace

int exportCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto error = parseCommon(args, {"--force", "--quiet"},
                               {"--channel", "--from", "--to", "--out"}, options)) {
    std::fprintf(stderr, "dvr-cli export: %s\n", error->c_str());
    return 2;
  }
  for (const char *required : {"--channel", "--from", "--to", "--out"}) {
    if (options.extra.count(required) == 0) {
      std::fprintf(stderr, "dvr-cli export: %s is required\n", required);
      return 2;
    }
  }
  const std::optional<int64_t> from = parseUtc(options.extra["--from"]);
  const std::optional<int64_t> to = parseUtc(options.extra["--to"]);
  if (!from || !to) {
    std::fprintf(stderr, "dvr-cli export: --from and --to take \"YYYY-MM-DD HH:MM:SS\" (UTC)\n");
    return 2;
  }
  const std::string channelText = options.extra["--channel"];
  char *end = nullptr;
  const long channel = std::strtol(channelText.c_str(), &end, 10);
  if (channelText.empty() || *end != '\0' || channel < 1 || channel > 16) {
    std::fprintf(stderr, "dvr-cli export: --channel takes 1 to 16\n");
    return 2;
  }
  ClipRequest request;
  request.address = options.host;
  request.port = options.port;
  request.id = options.id;
  request.password = options.password;
  request.channel = static_cast<int>(channel) - 1;
  request.from = *from;
  request.to = *to;
  request.path = options.extra["--out"];
  request.overwrite = options.extra.count("--force") != 0;
  if (auto why = checkClipRequest(request)) {
    std::fprintf(stderr, "dvr-cli export: %s\n", why->c_str());
    return 2;
  }
  if (!request.overwrite && exists(request.path)) {
    std::fprintf(stderr, "dvr-cli export: %s exists; --force replaces it\n",
                 request.path.c_str());
    return 2;
  }

  // Ctrl-C or SIGTERM cancels: the session ends and the partial file goes.
  struct sigaction action {};
  action.sa_handler = cancelExport;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  const bool quiet = options.extra.count("--quiet") != 0 || options.json;
  int lastPercent = -1;
  const ClipOutcome outcome = exportClip(
      request,
      [&](double fraction) {
        const int percent = static_cast<int>(fraction * 100.0);
        // One line per 10 %, and a carriage-return meter on a terminal.
        if (quiet || percent == lastPercent)
          return;
        if (isatty(STDERR_FILENO)) {
          std::fprintf(stderr, "\rexporting: %3d%%", percent);
        } else if (percent / 10 != lastPercent / 10) {
          std::fprintf(stderr, "progress: %d%%\n", percent);
        }
        lastPercent = percent;
      },
      g_cancel);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (!quiet && isatty(STDERR_FILENO))
    std::fputc('\n', stderr);

  if (options.json) {
    std::printf("{\"ok\": %s, \"cancelled\": %s, \"file\": %s, \"frames\": %lld, "
                "\"seconds\": %.3f, \"message\": %s}\n",
                outcome.ok ? "true" : "false", outcome.cancelled ? "true" : "false",
                jsonString(request.path).c_str(), static_cast<long long>(outcome.frames),
                outcome.seconds, jsonString(outcome.message).c_str());
  } else if (outcome.ok) {
    std::printf("%s to %s\n", outcome.message.c_str(), request.path.c_str());
  } else {
    std::fprintf(stderr, "dvr-cli export: %s\n", outcome.message.c_str());
  }
  if (outcome.cancelled)
    return 130;
  return outcome.ok ? 0 : 1;
}

} // namespace dvr::cli
