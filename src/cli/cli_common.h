#pragma once

// What every dvr-cli command shares: the recorder argument, the login options and the settings
// options.

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dvr::cli {

struct CommonOptions {
  std::string host;
  int port = 0;
  std::string id;
  std::string password;
  bool json = false;
  std::map<std::string, std::string> extra; // command-specific "--name value" options
};

// Parses "HOST[:PORT] [options]" after the command word. Settings options (--expected-oem,
// --ddns-redirector, ...) are applied to the process-wide settings. `flags` are the command's
// options that take no value; `valued` those that take one. Returns an error text on failure.
std::optional<std::string> parseCommon(const std::vector<std::string> &args,
                                       const std::vector<std::string> &flags,
                                       const std::vector<std::string> &valued, CommonOptions &out);

// The options text shared by every command, for --help.
std::string commonUsage();

// Formats Unix seconds as "yyyy-MM-dd HH:mm:ss" in UTC.
std::string formatUtc(int64_t unixSeconds);

// Quotes a text for JSON output.
std::string jsonString(const std::string &text);

// Parses a channel list "1,2,5-8" (1-based, as labelled) into 0-based indexes. False on errors.
bool parseChannelList(const std::string &text, std::vector<int> &channels);

} // namespace dvr::cli
