#include "camera/ffmpeg_log_tap.h"

#include "camera/camera_url.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace dvr::camera {

namespace {

struct Watch {
  const void *context;
  ReplyLineWatch::LineFn onLine;
};

// The watches of the readers now open; few, so a vector.
struct Watches {
  std::mutex lock; // guards list, and keeps a watch alive while its function runs
  std::vector<Watch> list;
};

Watches &watches() {
  static Watches w;
  return w;
}

constexpr const char *kReplyLineFormat = "line='%s'\n";

void routeLog(void *avcl, int level, const char *fmt, va_list vl) {
  if (level == AV_LOG_TRACE && fmt != nullptr && std::strcmp(fmt, kReplyLineFormat) == 0) {
    Watches &w = watches();
    std::lock_guard guard(w.lock);
    for (const Watch &watch : w.list) {
      if (watch.context == avcl) {
        va_list copy;
        va_copy(copy, vl);
        const char *line = va_arg(copy, const char *);
        va_end(copy);
        if (line != nullptr) {
          watch.onLine(std::string(line, strnlen(line, 4096)));
        }
        break;
      }
    }
  }
  if (level > av_log_get_level()) {
    return;
  }
  // libav's own line, with its "[name @ 0x...]" prefix; a line may come in pieces, which libav
  // tells by the prefix flag it keeps between calls (one for the process, as its own printer).
  static std::mutex printLock; // guards printPrefix and keeps lines whole
  static int printPrefix = 1;
  std::lock_guard guard(printLock);
  char line[1024];
  va_list copy;
  va_copy(copy, vl);
  av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &printPrefix);
  va_end(copy);
  std::fputs(withoutCredentials(line).c_str(), stderr);
}

} // namespace

void installFfmpegLogRouting() {
  // A function-local static rather than std::call_once, whose thread-local state would make the
  // programs link the dynamic loader itself.
  static const bool installed = [] {
    av_log_set_callback(routeLog);
    return true;
  }();
  (void)installed;
}

ReplyLineWatch::ReplyLineWatch(const void *context, LineFn onLine) : m_context(context) {
  installFfmpegLogRouting();
  Watches &w = watches();
  std::lock_guard guard(w.lock);
  w.list.push_back({context, std::move(onLine)});
}

ReplyLineWatch::~ReplyLineWatch() {
  Watches &w = watches();
  std::lock_guard guard(w.lock);
  for (auto it = w.list.begin(); it != w.list.end(); ++it) {
    if (it->context == m_context) {
      w.list.erase(it);
      break;
    }
  }
}

} // namespace dvr::camera
