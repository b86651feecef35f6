/*
 * Turns a command line into CommonOptions and reports what is wrong with it. parseCommon runs
 * first: it fills the structure from the settings, the environment, the arguments and standard
 * input, and gives back an exit status when the command should end there. The option readers then
 * work on the texts it left in extra and hand back a message that argumentError can print. Both
 * reporters choose between plain text and JSON by options.json and return the exit status, so a
 * caller can return their result directly.
 */
#include "cli/cli_common.h"

#include "cli/command_usage.h"
#include "cli/setting_options.h"
#include "protocol/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace dvr::cli {
namespace {

bool contains(const std::vector<std::string> &list, const std::string &item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

namespace {

// Walks the arguments once and returns an error message, or nothing on success and on help.
// Passwords are ranked, not taken by position: --password replaces DVR_PASSWORD, and the line from
// standard input replaces both, wherever --password-stdin stands.
std::optional<std::string> parseArguments(const std::vector<std::string> &args,
                                          const std::vector<std::string> &flags,
                                          const std::vector<std::string> &valued, bool &help,
                                          CommonOptions &out) {
  // Options are applied to a copy that setSettings stores at the very end, so a bad command line
  // leaves the process-wide settings as they were.
  Settings s = settings();
  out.id = s.defaultId;
  out.port = s.defaultPort;
  std::optional<std::string> password;
  if (const char *env = std::getenv("DVR_PASSWORD")) {
    password = env;
  }
  bool passwordFromStdin = false;
  std::string target;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Takes the next argument and moves the index past it, so the loop does not read it as an
    // option; a value may therefore begin with a dash.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size())
        return std::nullopt;
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      // Ends the walk at once: a mistake further right is not reported, while one further left
      // already was.
      help = true;
      return std::nullopt;
    } else if (a == "--id") {
      auto v = value();
      if (!v)
        return "--id needs a value";
      out.id = *v;
    } else if (a == "--password") {
      auto v = value();
      if (!v)
        return "--password needs a value";
      password = *v;
    } else if (a == "--password-stdin") {
      passwordFromStdin = true;
    } else if (a == "--json") {
      out.json = true;
    } else if (contains(flags, a)) {
      out.extra[a] = "1";
    } else if (contains(valued, a)) {
      auto v = value();
      if (!v)
        return a + " needs a value";
      out.extra[a] = *v;
    } else if (a.size() > 1 && a[0] == '-') {
      bool known = false;
      for (const auto &[option, variable] : kSettingOptions) {
        if (a == option) {
          auto v = value();
          if (!v)
            return a + " needs a value";
          if (!s.apply(variable, *v))
            return a + " " + *v + ": not a valid value";
          known = true;
        }
      }
      if (!known)
        return "unknown option " + a;
    } else if (target.empty()) {
      target = a;
    } else {
      return "unexpected argument " + a + " (the recorder is " + target + ")";
    }
  }
  if (target.empty())
    return std::string(out.targetIsRecorder ? "missing HOST[:PORT]" : "missing argument");
  out.target = target;

  // Splits at the last colon: recorder:8080 gives host recorder and port 8080. Without a colon,
  // substr takes the whole text and the default port stays.
  const auto colon = target.rfind(':');
  out.host = target.substr(0, colon);
  if (out.targetIsRecorder && out.host.empty())
    return "missing host in " + target;
  if (out.targetIsRecorder && colon != std::string::npos) {
    const std::string portText = target.substr(colon + 1);
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old value would look like a
    // failure.
    errno = 0;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (portText.empty() || *end != '\0' || errno != 0 || port < 1 || port > 65535)
      return target + ": port " + portText + " is not 1 to 65535";
    out.port = static_cast<int>(port);
  }
  if (passwordFromStdin) {
    std::string line;
    std::getline(std::cin, line);
    // getline removes just the line feed; the carriage return of a CRLF line would become part of
    // the password.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    password = line;
  }
  // A password given as empty text counts as given; the default applies when no source supplied
  // one.
  out.password = password.value_or(s.defaultPassword);
  setSettings(s);
  return std::nullopt;
}

} // namespace

std::optional<int> parseCommon(const std::string &command, const std::vector<std::string> &args,
                               const std::vector<std::string> &flags,
                               const std::vector<std::string> &valued, CommonOptions &out) {
  out.command = command;
  // Known before the walk, so that an error met before --json is still reported as JSON.
  out.json = contains(args, "--json");
  bool help = false;
  const std::optional<std::string> error = parseArguments(args, flags, valued, help, out);
  if (help) {
    std::fputs(commandHelp(command).c_str(), stdout);
    return 0;
  }
  if (error)
    return argumentError(out, *error);
  return std::nullopt;
}

int argumentError(const CommonOptions &options, const std::string &message) {
  std::fprintf(stderr, "dvr-cli%s%s: %s\n", options.command.empty() ? "" : " ",
               options.command.c_str(), message.c_str());
  if (options.json) {
    std::printf("{\"status\": \"Invalid Argument\", \"error\": %s}\n", jsonString(message).c_str());
  }
  return 2;
}

int sessionFailed(const CommonOptions &options, const std::string &status,
                  const std::string &detail) {
  if (options.json) {
    // The joined text is a temporary that lives until printf returns, which keeps its c_str()
    // valid.
    std::printf("{\"status\": %s%s}\n", jsonString(status).c_str(),
                detail.empty() ? "" : (", \"error\": " + jsonString(detail)).c_str());
  } else {
    if (!detail.empty())
      std::fprintf(stderr, "dvr-cli %s: %s\n", options.command.c_str(), detail.c_str());
    std::printf("status: %s\n", status.c_str());
  }
  return 1;
}

std::optional<std::string> wholeNumberOption(const CommonOptions &options, const std::string &name,
                                             long low, long high, long &out) {
  const auto it = options.extra.find(name);
  if (it == options.extra.end())
    return std::nullopt;
  const std::string &text = it->second;
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // For 12x the parse stops at x, so *end is not the terminator and the text is refused. Empty
  // text needs its own test, because there strtol stops right on the terminator.
  if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
    return name + " " + text + ": not a whole number from " + std::to_string(low) + " to " +
           std::to_string(high);
  out = v;
  return std::nullopt;
}

std::optional<std::string> secondsOption(const CommonOptions &options, const std::string &name,
                                         double low, bool lowOpen, double high, double &out) {
  const auto it = options.extra.find(name);
  if (it == options.extra.end())
    return std::nullopt;
  const std::string &text = it->second;
  char *end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The comparisons also refuse NaN.
  const bool inRange = (lowOpen ? v > low : v >= low) && v <= high;
  if (text.empty() || *end != '\0' || errno != 0 || !inRange) {
    char range[96];
    // With an open low of 0 and a high of 3600, the value 0 is answered with "not a number of
    // seconds above 0 up to 3600".
    std::snprintf(range, sizeof range, "not a number of seconds %s %g up to %g",
                  lowOpen ? "above" : "from", low, high);
    return name + " " + text + ": " + range;
  }
  out = v;
  return std::nullopt;
}

std::optional<std::string> requiredOption(const CommonOptions &options, const std::string &name,
                                          std::string &out) {
  const auto it = options.extra.find(name);
  if (it == options.extra.end())
    return name + " is required";
  out = it->second;
  return std::nullopt;
}

std::string formatUtc(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string jsonString(const std::string &text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Reads the items between commas in turn: 1,2,5-8 gives 0, 1, 4, 5, 6, 7. The result is cleared
// first, and on false it may hold the items read before the bad one.
bool parseChannelList(const std::string &text, std::vector<int> &channels) {
  channels.clear();
  size_t at = 0;
  // The test includes the size itself, so that empty text or a trailing comma yields an empty
  // item, which is refused. After the last item, at is size + 1 and the loop ends.
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    int first = 0;
    int last = 0;
    char extra = 0;
    // %c catches whatever follows the numbers: 5-8 converts 2 values and is a range, while 5-8x
    // converts 3 and fails the single-number test as well.
    if (std::sscanf(item.c_str(), "%d-%d%c", &first, &last, &extra) == 2) {
    } else if (std::sscanf(item.c_str(), "%d%c", &first, &extra) == 1) {
      last = first;
    } else {
      return false;
    }
    if (first < 1 || last > 16 || first > last)
      return false;
    for (int ch = first; ch <= last; ++ch) {
      // Overlapping items count once: 1-3,2 gives 0, 1, 2.
      if (std::find(channels.begin(), channels.end(), ch - 1) == channels.end()) {
        channels.push_back(ch - 1);
      }
    }
    at = comma + 1;
  }
  return !channels.empty();
}

} // namespace dvr::cli
