// dvr-cli cycles: connects and disconnects many times with one session and one picture path, as a
// window does when its user presses Connect and Disconnect, and prints what the process holds.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "cli/held_resources.h"
#include "connections/connection_hub.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <tuple>

namespace dvr::cli {

int cyclesCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto exit = parseCommon("cycles", args, {}, {"--count", "--every", "--hold-ms"}, options))
    return *exit;
  long count = 100;
  long every = 10;
  long holdMs = 0;
  for (const auto &[name, value, low, high] : {std::tuple{"--count", &count, 1L, 100'000'000L},
                                               std::tuple{"--every", &every, 1L, 100'000'000L},
                                               std::tuple{"--hold-ms", &holdMs, 0L, 3'600'000L}}) {
    if (auto why = wholeNumberOption(options, name, low, high, *value))
      return argumentError(options, *why);
  }

  HeadlessView view;
  DiscardingTiles tiles(view);
  LiveConnection owner = ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view);
  LiveSession &session = owner.session();
  session.recorder().setInputs(options.host, options.port, options.id, options.password);

  // With --json the rows are the elements of one document's array, printed as they come.
  if (options.json)
    std::printf("{\"rows\": [\n");
  auto print = [&](long cycle, long failed, const std::string &status) {
    const HeldResources f = settledHeldResources();
    if (options.json) {
      std::printf(
          "%s{\"cycle\": %ld, \"fds\": %d, \"threads\": %d, \"rss_kb\": %ld, \"failed\": %ld, "
          "\"status\": %s}\n",
          cycle == 0 ? "" : ", ", cycle, f.openFds, f.threads, f.residentKb, failed,
          jsonString(status).c_str());
    } else {
      std::printf("cycle: %ld fds: %d threads: %d rss_kb: %ld failed: %ld status: %s\n", cycle,
                  f.openFds, f.threads, f.residentKb, failed, status.c_str());
    }
    std::fflush(stdout);
  };

  print(0, 0, session.recorder().status().text);
  long failed = 0;
  for (long cycle = 1; cycle <= count; ++cycle) {
    // The new session is Connecting before the call returns, so the wait cannot see the last
    // cycle's end.
    session.recorder().startTcpCommThread();
    const bool reached = session.recorder().waitForState(
                             {SessionState::AllChannelsPlaying, SessionState::Idle},
                             std::chrono::seconds(30)) == SessionState::AllChannelsPlaying;
    if (reached) {
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    }
    session.recorder().stopTcpCommThread();
    // A cycle that worked was ended by its stop, not by a failure.
    const SessionStatus ended = session.recorder().status();
    if (!reached || ended.end != SessionEnd::Stopped) {
      ++failed;
    }
    if (cycle % every == 0 || cycle == count) {
      print(cycle, failed, ended.text);
    }
  }
  if (options.json)
    std::printf("], \"failed\": %ld}\n", failed);
  return failed == 0 ? 0 : 1;
}

} // namespace dvr::cli
