#pragma once

#include <functional>
#include <string>

namespace dvr::camera {

// libavformat's RTSP reader writes every line of the server's replies to its trace log, and
// nowhere else: the status line with the refusal reason and the "Server:" header among them.
// This routes libav's log through one callback of ours: the reply lines of the watched readers go
// to their watchers; every other line is printed as libav would print it at its log level, with
// the credentials of any URL in it removed.
//
// Watching a reader: a ReplyLineWatch for its AVFormatContext, from before the reader is opened
// until after it is closed. The function is called on the thread that reads, with the line
// without its end; it must not log through libav.
class ReplyLineWatch {
public:
  using LineFn = std::function<void(const std::string &line)>;

  ReplyLineWatch(const void *context, LineFn onLine);
  ~ReplyLineWatch();
  ReplyLineWatch(const ReplyLineWatch &) = delete;
  ReplyLineWatch &operator=(const ReplyLineWatch &) = delete;

private:
  const void *m_context;
};

// Installs the routing callback (once per process; later calls do nothing).
void installFfmpegLogRouting();

} // namespace dvr::camera
