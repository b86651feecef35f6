// dvr-cli export: one channel of the recorder's archive between two times into an MP4 file, by
// stream copy of the recorded H.264.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/utc_moment.h"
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

// Set by the signal handler and handed to exportClip by reference; nothing here sets it back to
// false.
std::atomic<bool> g_cancel{false};
// A signal handler may touch an atomic only if it is lock-free; a hidden lock could deadlock with
// the thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void cancelExport(int) { g_cancel.store(true); }

// True for whatever stat finds at the path, a folder included. Any stat failure counts as absence.
bool exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

} // namespace

// Checks all arguments before it touches signals or starts the export, so a usage mistake costs no
// connection. Returns 0 for a written clip, 1 for a failed export and 130 for a cancelled one.
int exportCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto exit = parseCommon("export", args, {"--force", "--quiet"},
                              {"--channel", "--from", "--to", "--out"}, options))
    return *exit;
  // Tests presence only; the values are read from options.extra further down, where operator[]
  // would otherwise quietly add an empty entry for an absent option.
  for (const char *required : {"--channel", "--from", "--to", "--out"}) {
    std::string ignored;
    if (auto why = requiredOption(options, required, ignored))
      return argumentError(options, *why);
  }
  std::optional<UtcMoment> moments[2];
  const char *const names[2] = {"--from", "--to"};
  for (int i = 0; i < 2; ++i) {
    std::string why;
    moments[i] = parseUtcMoment(options.extra[names[i]], why);
    if (!moments[i])
      return argumentError(options,
                           std::string(names[i]) + " " + options.extra[names[i]] + ": " + why);
  }
  const int64_t from = moments[0]->unixSeconds();
  const int64_t to = moments[1]->unixSeconds();
  long channel = 0;
  if (auto why = wholeNumberOption(options, "--channel", 1, 16, channel))
    return argumentError(options, *why);
  if (!namesAnMp4(options.extra["--out"]))
    return argumentError(options, "--out " + options.extra["--out"] +
                                      ": export writes MP4 files only; name it FILE.mp4");
  ClipRequest request;
  request.address = options.host;
  request.port = options.port;
  request.id = options.id;
  request.password = options.password;
  // Users count channels from 1, the request from 0: --channel 16 becomes 15.
  request.channel = static_cast<int>(channel) - 1;
  request.from = from;
  request.to = to;
  request.path = options.extra["--out"];
  request.overwrite = options.extra.count("--force") != 0;
  if (auto why = checkClipRequest(request))
    return argumentError(options, *why);
  if (!request.overwrite && exists(request.path))
    return argumentError(options, request.path + " exists; --force replaces it");
  if (auto why = checkClipFolder(request.path))
    return argumentError(options, "--out " + request.path + ": " + *why);

  // Ctrl-C or SIGTERM cancels: the session ends and the partial file goes.
  struct sigaction action {};
  // The flags stay zero, so SA_RESTART is off and a blocking system call that the signal
  // interrupts can return early with EINTR.
  action.sa_handler = cancelExport;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  // --json implies quiet: neither the meter nor the progress lines appear beside the document.
  const bool quiet = options.extra.count("--quiet") != 0 || options.json;
  int lastPercent = -1;
  const ClipOutcome outcome = exportClip(
      request,
      [&](double fraction) {
        // Truncated, not rounded: 0.379 gives 37, and 100 appears only once the fraction reaches
        // 1.
        const int percent = static_cast<int>(fraction * 100.0);
        // One line per 10 %, and a carriage-return meter on a terminal.
        if (quiet || percent == lastPercent)
          return;
        if (isatty(STDERR_FILENO)) {
          std::fprintf(stderr, "\rexporting: %3d%%", percent);
        } else if (percent / 10 != lastPercent / 10) {
          // Printed when the tens change from the previous call: 18 to 34 gives the one line
          // "progress: 34%". The starting -1 divides to 0, so 0 to 9 % print nothing.
          std::fprintf(stderr, "progress: %d%%\n", percent);
        }
        lastPercent = percent;
      },
      g_cancel);
  // The earlier handlers return as soon as the export is over, since nothing reads g_cancel from
  // here on.
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  // Ends the meter's line, which was rewritten in place without a newline, so that the next output
  // starts on its own line.
  if (!quiet && isatty(STDERR_FILENO))
    std::fputc('\n', stderr);

  // The JSON document is printed for failed and cancelled exports too, while the plain form sends
  // their message to standard error.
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
  // 130 is the shell's convention for an end by Ctrl-C (128 + SIGINT's 2); a cancel by SIGTERM
  // returns the same.
  if (outcome.cancelled)
    return 130;
  return outcome.ok ? 0 : 1;
}

} // namespace dvr::cli
