/*
 * Formats each diagnostic line once into a fixed buffer, then gives the same text to syslog,
 * standard error and the installed sink in turn. The sink and the syslog switch sit in
 * function-local statics, so a line logged while other globals are still being constructed finds
 * them ready.
 */
#include "protocol/dvr_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <syslog.h>

namespace dvr {
namespace {

std::mutex &sinkLock() {
  static std::mutex lock;
  return lock;
}

LogSink &sink() {
  static LogSink s;
  return s;
}

std::atomic<bool> &systemLogOn() {
  static std::atomic<bool> on{true};
  return on;
}

bool mirrorToStderr() {
  static const bool on = [] {
    const char *v = std::getenv("DVR_LOG_STDERR");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return on;
}

} // namespace

void dvr_log(const char *fmt, ...) {
  char line[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);

  if (systemLogOn().load(std::memory_order_relaxed)) {
    syslog(LOG_NOTICE, "%s", line);
  }
  if (mirrorToStderr()) {
    std::fprintf(stderr, "%s\n", line);
  }
  // The sink runs with this lock held, so it must not log or swap sinks itself.
  std::lock_guard guard(sinkLock());
  if (sink()) {
    sink()(line);
  }
}

LogSink setLogSink(LogSink newSink) {
  std::lock_guard guard(sinkLock());
  LogSink previous = std::move(sink());
  sink() = std::move(newSink);
  return previous;
}

void setSystemLogEnabled(bool on) { systemLogOn().store(on, std::memory_order_relaxed); }

} // namespace dvr
