#pragma once

#include <optional>
#include <string>

namespace dvr {

// What dvr-client was asked for on its command line, for its first window.
struct StartOptions {
  std::optional<std::string> address;
  std::optional<int> port;
  std::optional<std::string> id;
  std::optional<std::string> password; // from DVR_PASSWORD or standard input, never the line
  bool connect = false;
  int layout = 16;
  bool fullscreen = false;
  bool playback = false; // the first window is a playback window instead of a live one
  // A named wall to open instead of a live window, on screen `screen` (0 = the first).
  std::optional<std::string> wall;
  int screen = 0;
  int tourSeconds = 0; // 0: no tour
  bool noRestore = false;
  bool help = false;
  bool version = false;
  // Figures of the first window's picture path, written to this file now and then and at exit.
  std::optional<std::string> statsFile;
  double statsInterval = 10; // seconds between two writes
  double statsWarmup = 0;    // seconds after start at which the figures begin again from zero

  // Whether the line describes the first window itself; such a start opens that window alone
  // instead of the windows of the last run.
  bool describesWindow() const;
};

// The longest tour interval the command line takes.
inline constexpr int kMaxTourSeconds = 3600;

// Parses the options (argv[0] excluded by the caller's loop). Qt's own options must have been
// taken out already (QApplication does that). On an invalid one returns false with a message in
// `error`.
bool parseStartOptions(int argc, char **argv, StartOptions &out, std::string &error);

// --version and --help are answered before Qt starts, so that they need no display: this looks
// for them among the words of the line that are not values of other options.
enum class EarlyRequest { None, Version, Help };
EarlyRequest earlyRequest(int argc, char **argv);

const char *startOptionsHelp();

} // namespace dvr
