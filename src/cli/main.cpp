// dvr-cli: a headless front end over the session core, for scripts, monitoring and tests.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "media/build_info.h"
#include "media/headless_gui.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  const char *name;
  const char *synopsis;
  int (*run)(const std::vector<std::string> &);
};

const Command kCommands[] = {
    {"probe", "probe HOST[:PORT] [--id ID] [--json]", dvr::cli::probeCommand},
    {"snapshot", "snapshot HOST[:PORT] --channel N --out FILE.png [--label] [--timeout S]",
     dvr::cli::snapshotCommand},
    {"stats",
     "stats HOST[:PORT] --seconds S [--channels LIST] [--warmup S] [--progress S] [--json]",
     dvr::cli::statsCommand},
    {"probe", "probe rtsp://HOST[:PORT]/PATH [--id USER] [--transport tcp|udp] [--json]",
     dvr::cli::probeCommand},
    {"snapshot", "snapshot rtsp://... --out FILE.png [--label] [--timeout S] [--transport tcp|udp]",
     dvr::cli::snapshotCommand},
    {"stats", "stats rtsp://... --seconds S [--warmup S] [--progress S] [--transport tcp|udp]",
     dvr::cli::statsCommand},
    {"cycles", "cycles HOST[:PORT] [--count N] [--every N] [--hold-ms MS] [--json]",
     dvr::cli::cyclesCommand},
    {"days", "days HOST[:PORT] --month YYYY-MM [--json]", dvr::cli::daysCommand},
    {"playback",
     "playback HOST[:PORT] --from \"YYYY-MM-DD HH:MM:SS\" [--speed x1|ff2|ff4|ff8|ff16|rew1|"
     "rew2|rew4|rew8|rew16] [--seconds N] [--channel C --snapshot FILE [--label]] [--stats] "
     "[--json]",
     dvr::cli::playbackCommand},
    {"export",
     "export HOST[:PORT] --channel C --from \"YYYY-MM-DD HH:MM:SS\" --to \"YYYY-MM-DD HH:MM:SS\" "
     "--out FILE.mp4 [--force] [--quiet] [--json]",
     dvr::cli::exportCommand},
};

void usage(FILE *out) {
  std::fprintf(out, "usage: dvr-cli COMMAND HOST[:PORT] [options]\n"
                    "       dvr-cli --version | --help\n\ncommands:\n");
  for (const auto &c : kCommands)
    std::fprintf(out, "  dvr-cli %s\n", c.synopsis);
  std::fprintf(out, "\noptions of every command:\n%s", dvr::cli::commonUsage().c_str());
}

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(dvr::versionText("dvr-cli").c_str(), stdout);
    return 0;
  }
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  // Labels are drawn with Qt's fonts, which need a (window-less) GUI application.
  int qtArgc = 1;
  auto app = dvr::makeHeadlessGuiApplication(qtArgc, argv);
  for (const auto &c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0)
      return c.run(args);
  }
  std::fprintf(stderr, "dvr-cli: unknown command %s\n", argv[1]);
  usage(stderr);
  return 2;
}
