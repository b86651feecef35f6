// The options of dvr-cli's camera commands.
#include "camera/camera_url.h"
#include "cli/camera_commands.h"
#include "cli/cli_common.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace dvr::cli {

namespace {

bool beginsWithRtsp(const std::string &text) {
  static const std::string kScheme = "rtsp://";
  return text.size() >= kScheme.size() &&
         std::equal(kScheme.begin(), kScheme.end(), text.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

bool contains(const std::vector<std::string> &list, const std::string &item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// Looks at every argument, not just the first, so options may stand before the URL.
bool isCameraArgument(const std::vector<std::string> &args) {
  return std::any_of(args.begin(), args.end(), beginsWithRtsp);
}

std::optional<std::string> parseCameraOptions(const std::vector<std::string> &args,
                                              const std::vector<std::string> &flags,
                                              const std::vector<std::string> &valued,
                                              CameraOptions &out) {
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool passwordFromStdin = false;
  std::string target;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Advances i, so the loop skips the value, which is taken whatever it looks like. The
    // reference a still names the option afterwards, as the error texts and the extra map need.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size())
        return std::nullopt;
      return args[++i];
    };
    if (a == "--id") {
      user = value();
      if (!user)
        return "--id needs a value";
    } else if (a == "--password") {
      password = value();
      if (!password)
        return "--password needs a value";
    } else if (a == "--password-stdin") {
      passwordFromStdin = true;
    } else if (a == "--json") {
      out.json = true;
    } else if (a == "--transport") {
      const auto v = value();
      if (!v || (*v != "tcp" && *v != "udp"))
        return "--transport takes tcp or udp";
      out.config.transport =
          *v == "udp" ? camera::CameraTransport::Udp : camera::CameraTransport::Tcp;
    } else if (contains(flags, a)) {
      out.extra[a] = "1";
    } else if (contains(valued, a)) {
      const auto v = value();
      if (!v)
        return a + " needs a value";
      out.extra[a] = *v;
    } else if (a.rfind("--", 0) == 0) {
      // Must come after the known options are matched; anything left without a leading "--" is the
      // target.
      return "unknown option " + a;
    } else if (target.empty()) {
      target = a;
    } else {
      // A stray argument may be a second URL with a login in it, so it is not echoed as typed.
      return "unexpected argument " + camera::withoutCredentials(a);
    }
  }
  camera::CameraUrl url;
  if (auto error = camera::parseCameraUrl(target, url)) {
    return error;
  }
  out.config.name = url.host;
  out.config.url = camera::displayUrl(url);
  out.config.user = user.value_or(url.user);
  // The line replaces a --password value, even when it is empty. A trailing carriage return from a
  // CRLF line end is dropped, as getline removes only the newline.
  if (passwordFromStdin) {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    password = line;
  }
  // An empty password in the URL counts as none, so DVR_PASSWORD still applies; an empty
  // --password counts as given and stops the search.
  if (!password && !url.password.empty()) {
    password = url.password;
  }
  if (!password) {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    if (const char *env = std::getenv("DVR_PASSWORD"))
      password = env;
  }
  out.config.password = password.value_or("");
  return std::nullopt;
}

// Exit status 1 keeps a camera failure apart from the 2 the commands return for bad arguments.
int reportCameraFailure(const char *command, const std::string &text, bool json) {
  std::fprintf(stderr, "dvr-cli %s: %s\n", command, text.c_str());
  if (json) {
    std::printf("{\"status\": %s}\n", jsonString(text).c_str());
  } else {
    std::printf("status: %s\n", text.c_str());
  }
  return 1;
}

} // namespace dvr::cli
