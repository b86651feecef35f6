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
  bool help = false;
  // Figures of the first window's picture path, written to this file now and then and at exit.
  std::optional<std::string> statsFile;
  double statsInterval = 10; // seconds between two writes
  double statsWarmup = 0;    // seconds after start at which the figures begin again from zero
};

// Parses the options (argv[0] excluded by the caller's loop). On an invalid one returns false
// with a message in `error`.
bool parseStartOptions(int argc, char **argv, StartOptions &out, std::string &error);

const char *startOptionsHelp();

} // namespace dvr
