/*
 * Writes timestamped log lines to standard error, unless an atomic flag, read before any
 * formatting, has silenced them.
 */
#include "emu_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace emu {
namespace {
std::mutex g_logMutex; // guards standard error so lines stay whole
std::atomic<bool> g_quiet{false};
} // namespace

void setLogQuiet(bool quiet) { g_quiet.store(quiet, std::memory_order_relaxed); }

void logLine(const std::string &text) {
  if (g_quiet.load(std::memory_order_relaxed)) {
    return;
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Whole seconds are dropped here, since strftime prints them: 12345 ms leaves 345, shown as
  // ".345".
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
  // Only the output needs the lock; the stamp is built in local variables.
  std::lock_guard lock(g_logMutex);
  std::fprintf(stderr, "%s.%03d %s\n", stamp, static_cast<int>(ms), text.c_str());
  std::fflush(stderr);
}

} // namespace emu
