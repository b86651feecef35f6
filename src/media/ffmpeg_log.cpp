#include "media/ffmpeg_log.h"

#include "protocol/dvr_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstring>

namespace dvr {
namespace {

void toDvrLog(void *object, int level, const char *format, va_list args) {
  if (level > AV_LOG_WARNING)
    return;
  char line[1024];
  // Every call starts its own line with the component's prefix ("[mp4 @ 0x...] "): FFmpeg's
  // state for continuing a line is per process, and these calls come from many threads.
  int printPrefix = 1;
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(object, level, format, copy, line, sizeof line, &printPrefix);
  va_end(copy);
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
    line[--length] = '\0';
  if (length > 0)
    dvr_log("ffmpeg: %s", line);
}

} // namespace

void routeFfmpegLogToDvrLog() {
  // A function-local static rather than std::call_once, whose thread-local state would make the
  // programs need the dynamic loader's TLS entry point by name.
  static const bool routed = [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(toDvrLog);
    return true;
  }();
  (void)routed;
}

} // namespace dvr
