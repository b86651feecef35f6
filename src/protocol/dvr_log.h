#pragma once

#include <functional>
#include <string>

namespace dvr {

// Diagnostic lines of the session core. They go to syslog; DVR_LOG_STDERR=1 mirrors them to
// standard error. Tests can add a sink to see the exact texts.
void dvr_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

using LogSink = std::function<void(const std::string &line)>;

// Installs a sink that receives every line (or clears it with an empty function). Returns the
// previous sink so that a test can restore it.
LogSink setLogSink(LogSink sink);

// Turns the syslog output off (or on again). For fuzzers, which would otherwise send millions of
// lines; where no syslog daemon listens, every line also costs a failed connect.
void setSystemLogEnabled(bool on);

} // namespace dvr
