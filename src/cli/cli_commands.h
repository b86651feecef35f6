#pragma once

#include <string>
#include <vector>

namespace dvr::cli {

// Each command takes the arguments after its name and returns the process exit status.
int probeCommand(const std::vector<std::string> &args);
int snapshotCommand(const std::vector<std::string> &args);
int statsCommand(const std::vector<std::string> &args);
int cyclesCommand(const std::vector<std::string> &args);
int daysCommand(const std::vector<std::string> &args);
int playbackCommand(const std::vector<std::string> &args);
int exportCommand(const std::vector<std::string> &args);
int wallCommand(const std::vector<std::string> &args);
int eventsCommand(const std::vector<std::string> &args);
int alarmCommand(const std::vector<std::string> &args);
int listenCommand(const std::vector<std::string> &args);

} // namespace dvr::cli
