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
  std::string command; // the command word, for messages
  std::string host;
  int port = 0;
  std::string id;
  std::string password;
  bool json = false;
  std::map<std::string, std::string> extra; // command-specific "--name value" options
  // The positional argument as typed. Set targetIsRecorder to false before parsing when it names
  // something else than HOST[:PORT] (a wall): it is then not split into host and port.
  std::string target;
  bool targetIsRecorder = true;
};

// Parses "HOST[:PORT] [options]" after the command word. Settings options (--expected-oem,
// --ddns-redirector, ...) are applied to the process-wide settings. `flags` are the command's
// options that take no value; `valued` those that take one. Returns the exit status when the
// command ends here: 0 after --help or -h (the command's usage is printed), 2 after a bad
// argument (reported as argumentError does).
std::optional<int> parseCommon(const std::string &command, const std::vector<std::string> &args,
                               const std::vector<std::string> &flags,
                               const std::vector<std::string> &valued, CommonOptions &out);

// Reports a bad argument: the message on standard error and, with --json, one object
// {"status": "Invalid Argument", "error": message} on standard output. Returns 2, the exit status.
int argumentError(const CommonOptions &options, const std::string &message);

// Reports a session that did not do its work: "status: TEXT" or, with --json, {"status": TEXT}
// (with "error": detail when one is given; without --json the detail goes to standard error).
// Returns 1, the exit status.
int sessionFailed(const CommonOptions &options, const std::string &status,
                  const std::string &detail = {});

// Command-specific options, read strictly. Each leaves `out` as it is when the option is absent
// and returns the reason, naming the option and its value, when the value is not acceptable.
std::optional<std::string> wholeNumberOption(const CommonOptions &options, const std::string &name,
                                             long low, long high, long &out);
// A number of seconds, fractions allowed; `low` itself is refused when `lowOpen`.
std::optional<std::string> secondsOption(const CommonOptions &options, const std::string &name,
                                         double low, bool lowOpen, double high, double &out);
// A value that must be given.
std::optional<std::string> requiredOption(const CommonOptions &options, const std::string &name,
                                          std::string &out);

// Formats Unix seconds as "yyyy-MM-dd HH:mm:ss" in UTC.
std::string formatUtc(int64_t unixSeconds);

// Quotes a text for JSON output.
std::string jsonString(const std::string &text);

// Parses a channel list "1,2,5-8" (1-based, as labelled) into 0-based indexes. False on errors.
bool parseChannelList(const std::string &text, std::vector<int> &channels);

} // namespace dvr::cli
