// dvr-cli cycles: connects and disconnects many times with one session and one picture path, as a
// window does when its user presses Connect and Disconnect, and prints what the process holds.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/held_resources.h"
#include "media/live_session_owner.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace dvr::cli {

int cyclesCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto error = parseCommon(args, {}, {"--count", "--every", "--hold-ms"}, options)) {
    std::fprintf(stderr, "dvr-cli cycles: %s\n", error->c_str());
    return 2;
  }
  auto number = [&](const char *name, long fallback) {
    return options.extra.count(name) ? std::atol(options.extra[name].c_str()) : fallback;
  };
  const long count = number("--count", 100);
  const long every = number("--every", 10);
  const long holdMs = number("--hold-ms", 0);
  if (count < 1 || every < 1 || holdMs < 0) {
    std::fprintf(stderr, "dvr-cli cycles: --count and --every must be positive\n");
    return 2;
  }

  HeadlessView view;
  std::array<DiscardingTile, kMaxChannels> tiles;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    view.setTile(ch, &tiles[static_cast<size_t>(ch)]);
  LiveSessionOwner owner(view);
  LiveSession &session = owner.session();
  session.recorder().setInputs(options.host, options.port, options.id, options.password);

  auto print = [&](long cycle, long failed, const std::string &status) {
    const HeldResources f = settledHeldResources();
    if (options.json) {
      std::printf(
          "{\"cycle\": %ld, \"fds\": %d, \"threads\": %d, \"rss_kb\": %ld, \"failed\": %ld, "
          "\"status\": %s}\n",
          cycle, f.openFds, f.threads, f.residentKb, failed, jsonString(status).c_str());
    } else {
      std::printf("cycle: %ld fds: %d threads: %d rss_kb: %ld failed: %ld status: %s\n", cycle,
                  f.openFds, f.threads, f.residentKb, failed, status.c_str());
    }
    std::fflush(stdout);
  };

  print(0, 0, view.lastStatus());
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
    if (!reached || view.lastStatus() != "Disconnected") {
      ++failed;
    }
    if (cycle % every == 0 || cycle == count) {
      print(cycle, failed, view.lastStatus());
    }
  }
  return failed == 0 ? 0 : 1;
}

} // namespace dvr::cli
