#include "app/start_options.h"

#include <charconv>
#include <cstring>

namespace dvr {
namespace {

bool toInt(const std::string &text, int lo, int hi, int &out) {
  int v = 0;
  const auto *end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || v < lo || v > hi)
    return false;
  out = v;
  return true;
}

bool toSeconds(const std::string &text, double lo, double &out) {
  double v = 0;
  const auto *end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !(v >= lo) || v > 86400)
    return false;
  out = v;
  return true;
}

} // namespace

const char *startOptionsHelp() {
  return "Usage: dvr-client [options]\n"
         "\n"
         "Opens a live window (a playback window with --playback). Options for wall\n"
         "displays and scripts, for that first window:\n"
         "  --playback      open a playback window instead of a live one\n"
         "  --address A     recorder address (host name or IPv4) in the entry field\n"
         "  --port P        recorder port (1..65535)\n"
         "  --id I          login ID\n"
         "                  The password is taken from DVR_PASSWORD, else from the first line\n"
         "                  of standard input when that is not a terminal.\n"
         "  --connect       press Connect once the window is up\n"
         "  --layout N      start with 1, 4, 9, 10 or 16 tiles (default 16)\n"
         "  --fullscreen    show the video area on the whole screen (F11 or Esc leaves)\n"
         "  --stats-file F  write the first window's figures to F every --stats-interval\n"
         "                  seconds (default 10) and at exit: per channel the frames received,\n"
         "                  decoded, handed to the tile, painted and dropped, the latency from\n"
         "                  the socket to the screen, and the process's CPU seconds\n"
         "  --stats-warmup S  start the figures again from zero S seconds after start\n"
         "  --help          show this text\n"
         "\n"
         "Defaults come from DVR_DEFAULT_ADDRESS, DVR_DEFAULT_PORT, DVR_DEFAULT_ID,\n"
         "DVR_DEFAULT_PASSWORD; PTZ codes from DVR_PTZ_CODES (see README).\n";
}

bool parseStartOptions(int argc, char **argv, StartOptions &out, std::string &error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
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
    if (a != "--address" && a != "--port" && a != "--id" && a != "--layout" &&
        a != "--stats-file" && a != "--stats-interval" && a != "--stats-warmup") {
      error = "unknown option " + a;
      return false;
    }
    if (i + 1 >= argc) {
      error = a + " needs a value";
      return false;
    }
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
    } else {
      int n = 0;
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
