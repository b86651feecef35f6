/*
 * Turns the command line into StartOptions by walking the words from left to right. earlyRequest
 * makes a lighter pass of its own that looks for the version and help words and reports no errors,
 * while parseStartOptions checks each word and stops at the first bad one. Both ask takesValue
 * which options consume the next word, so they agree on what is an option and what is a value.
 * describesWindow then judges the parsed result.
 */
#include "app/start_options.h"

#include <charconv>
#include <cstring>

namespace dvr {
namespace {

// The whole text must be one decimal number in lo..hi, and out is written only on success. For
// --port, "80" gives 80, while "80x" stops before the end, "" and "+80" do not parse, and "70000"
// is over 65535, so all four are refused.
bool toInt(const std::string &text, int lo, int hi, int &out) {
  int v = 0;
  const auto *end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || v < lo || v > hi)
    return false;
  out = v;
  return true;
}

// An option listed here needs a branch in parseStartOptions too: the last else there takes
// whatever is left as --layout.
bool takesValue(const std::string &option) {
  return option == "--address" || option == "--port" || option == "--id" || option == "--layout" ||
         option == "--tour" || option == "--stats-file" || option == "--stats-interval" ||
         option == "--stats-warmup" || option == "--wall" || option == "--screen";
}

bool toSeconds(const std::string &text, double lo, double &out) {
  double v = 0;
  const auto *end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  // Written as !(v >= lo) because from_chars also reads "nan", for which v < lo would be false and
  // let it through. The upper bound of 86400 stops infinity as well.
  if (r.ec != std::errc() || r.ptr != end || !(v >= lo) || v > 86400)
    return false;
  out = v;
  return true;
}

} // namespace

// Compares with the defaults, so an explicit --layout 16 alone does not count, while an empty
// --address does, since the optional is then set. --screen and the two stats timings do not count
// by themselves.
bool StartOptions::describesWindow() const {
  return address || port || id || connect || layout != 16 || fullscreen || tourSeconds > 0 ||
         playback || statsFile || wall;
}

const char *startOptionsHelp() {
  return "Usage: dvr-client [options] [Qt options]\n"
         "\n"
         "Opens the live windows of the last run, or one new live window (a playback window\n"
         "with --playback). Options for wall displays and scripts (any of those before\n"
         "--no-restore opens one window with them instead of the last run's windows):\n"
         "  --playback      open a playback window instead of a live one\n"
         "  --address A     recorder address (host name or IPv4) in the entry field\n"
         "  --port P        recorder port (1..65535)\n"
         "  --id I          login ID\n"
         "                  The password is taken from DVR_PASSWORD, else from the first line\n"
         "                  of standard input when that is not a terminal.\n"
         "  --connect       press Connect once the window is up\n"
         "  --layout N      start with 1, 4, 9, 10 or 16 tiles (default 16)\n"
         "  --fullscreen    show the video area on the whole screen (F11 or Esc leaves)\n"
         "  --wall NAME     open the saved wall NAME instead of a live window\n"
         "  --screen N      put the wall on screen N (0 = the first; one wall per monitor)\n"
         "  --tour SECONDS  page the layout through its channel groups every SECONDS (1..3600)\n"
         "  --stats-file F  write the first window's figures to F every --stats-interval\n"
         "                  seconds (default 10) and at exit: per channel the frames received,\n"
         "                  decoded, handed to the tile, painted and dropped, the latency from\n"
         "                  the socket to the screen, and the process's CPU seconds; for a\n"
         "                  --wall, as JSON per cell the new pictures painted, pictures a\n"
         "                  second, the longest gap between two and the latency\n"
         "  --stats-warmup S  start the figures again from zero S seconds after start\n"
         "  --no-restore    start with one new window, not the windows of the last run\n"
         "  --version       show the version of the program and of its libraries\n"
         "  --help          show this text\n"
         "\n"
         "Qt's standard options are accepted as well, for example -platform NAME,\n"
         "-qwindowgeometry WxH+X+Y, -style NAME, -reverse.\n"
         "\n"
         "Defaults come from DVR_DEFAULT_ADDRESS, DVR_DEFAULT_PORT, DVR_DEFAULT_ID,\n"
         "DVR_DEFAULT_PASSWORD; PTZ codes from DVR_PTZ_CODES (see README).\n";
}

// The first request found wins. Unknown words are passed over, because Qt's own options are still
// on the line at this point.
EarlyRequest earlyRequest(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--version")
      return EarlyRequest::Version;
    if (a == "--help" || a == "-h")
      return EarlyRequest::Help;
    // Skips the value, so in "--id --help" the second word is an ID and not a request for help.
    if (takesValue(a))
      ++i;
  }
  return EarlyRequest::None;
}

// Fields are filled as the words are read: on failure out keeps what came before the bad word, and
// a repeated option with a value takes its last one.
bool parseStartOptions(int argc, char **argv, StartOptions &out, std::string &error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    if (a == "--version") {
      out.version = true;
      continue;
    }
    if (a == "--connect") {
      out.connect = true;
      continue;
    }
    if (a == "--fullscreen") {
      out.fullscreen = true;
      continue;
    }
    if (a == "--playback") {
      out.playback = true;
      continue;
    }
    if (a == "--no-restore") {
      out.noRestore = true;
      continue;
    }
    if (!takesValue(a)) {
      error = "unknown option " + a;
      return false;
    }
    if (i + 1 >= argc) {
      error = a + " needs a value";
      return false;
    }
    // The value is the next word whatever it looks like, even one starting with dashes; only the
    // end of the line counts as missing.
    const std::string v = argv[++i];
    if (a == "--address") {
      out.address = v;
    } else if (a == "--id") {
      out.id = v;
    } else if (a == "--stats-file") {
      if (v.empty()) {
        error = "--stats-file wants a file name";
        return false;
      }
      out.statsFile = v;
    } else if (a == "--stats-interval") {
      if (!toSeconds(v, 0.1, out.statsInterval)) {
        error = "--stats-interval wants seconds from 0.1 to 86400";
        return false;
      }
    } else if (a == "--stats-warmup") {
      if (!toSeconds(v, 0, out.statsWarmup)) {
        error = "--stats-warmup wants seconds from 0 to 86400";
        return false;
      }
    } else if (a == "--port") {
      int p = 0;
      if (!toInt(v, 1, 65535, p)) {
        error = "--port wants a number from 1 to 65535";
        return false;
      }
      out.port = p;
    } else if (a == "--wall") {
      if (v.empty() || v.size() > 256) {
        error = "--wall wants the name of a saved wall";
        return false;
      }
      out.wall = v;
    } else if (a == "--screen") {
      int n = 0;
      if (!toInt(v, 0, 63, n)) {
        error = "--screen wants a screen number from 0 to 63";
        return false;
      }
      out.screen = n;
    } else if (a == "--tour") {
      int s = 0;
      if (!toInt(v, 1, kMaxTourSeconds, s)) {
        error = "--tour wants a number of seconds from 1 to 3600";
        return false;
      }
      out.tourSeconds = s;
    } else {
      int n = 0;
      // The range lets 1..16 through and the list narrows it: 10 passes, while 12 is in range but
      // refused.
      if (!toInt(v, 1, 16, n) || (n != 1 && n != 4 && n != 9 && n != 10 && n != 16)) {
        error = "--layout wants 1, 4, 9, 10 or 16";
        return false;
      }
      out.layout = n;
    }
  }
  return true;
}

} // namespace dvr
