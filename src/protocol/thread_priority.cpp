/*
 * A role becomes a nice offset that is added to the calling thread's current value, not to a fixed
 * base. Each thread should therefore apply its role once, since a second successful call would
 * shift it again.
 */
#include "protocol/thread_priority.h"

#include "protocol/dvr_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace dvr {

int niceStep(ThreadRole role) {
  switch (role) {
  case ThreadRole::KeepAlive:
    return -2;
  case ThreadRole::Render:
    return -1;
  case ThreadRole::Decoder:
    return 3;
  case ThreadRole::Receive:
    return -2;
  }
  return 0;
}

bool applyThreadRole(ThreadRole role) {
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, self); // -1 is also a valid nice value
  if (current == -1 && errno != 0) {
    return false;
  }
  // From 0 a decoder goes to 3; from 18 it would reach 21 and is held at 19, the weakest nice
  // value.
  const int wanted = std::clamp(current + niceStep(role), -20, 19);
  if (setpriority(PRIO_PROCESS, self, wanted) == 0) {
    return true;
  }
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    dvr_log("thread priorities above normal are not permitted (errno %d); the keep-alive and "
            "render threads run at normal priority",
            errno);
  }
  return false;
}

} // namespace dvr
