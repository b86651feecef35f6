// dvr-cli: a headless front end over the session core, for scripts, monitoring and tests.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/command_usage.h"
#include "media/build_info.h"
#include "media/ffmpeg_log.h"
#include "media/headless_gui.h"
#include "protocol/dns_util.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  const char *name;
  int (*run)(const std::vector<std::string> &);
};

const Command kCommands[] = {
    {"probe", dvr::cli::probeCommand},   {"snapshot", dvr::cli::snapshotCommand},
    {"stats", dvr::cli::statsCommand},   {"cycles", dvr::cli::cyclesCommand},
    {"days", dvr::cli::daysCommand},     {"playback", dvr::cli::playbackCommand},
    {"export", dvr::cli::exportCommand}, {"wall", dvr::cli::wallCommand},
    {"events", dvr::cli::eventsCommand}, {"alarm", dvr::cli::alarmCommand},
    {"listen", dvr::cli::listenCommand},
};

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Standard output carries the command's result alone (one JSON document with --json): the DNS
  // lookup's summary is a diagnostic here, and FFmpeg's chatter goes to the log.
  dvr::setDnsSummaryStream(stderr);
  dvr::routeFfmpegLogToDvrLog();
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(dvr::versionText("dvr-cli").c_str(), stdout);
    return 0;
  }
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    dvr::cli::printUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  const Command *command = nullptr;
  for (const auto &c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0)
      command = &c;
  }
  if (command == nullptr) {
    dvr::cli::CommonOptions options;
    options.json = std::find(args.begin(), args.end(), "--json") != args.end();
    dvr::cli::argumentError(options, std::string("unknown command ") + argv[1]);
    dvr::cli::printUsage(stderr);
    return 2;
  }
  // Labels are drawn with Qt's fonts, which need a (window-less) GUI application.
  int qtArgc = 1;
  auto app = dvr::makeHeadlessGuiApplication(qtArgc, argv);
  return command->run(args);
}
