// The session's thread weights are real nice values of the threads, as far as the process may set
// them: lowering always works, raising only with the right to.

#include "protocol/thread_priority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace dvr {
namespace {

int niceOfThisThread() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Whether this process may give a thread the nice value `target`: CAP_SYS_NICE in its effective
// set, or a soft RLIMIT_NICE of at least 20 - target.
bool mayReach(int target) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      const unsigned long long caps = std::stoull(line.substr(7), nullptr, 16);
      if ((caps >> 23) & 1u) // CAP_SYS_NICE
        return true;
    }
  }
  rlimit limit{};
  return getrlimit(RLIMIT_NICE, &limit) == 0 &&
         (limit.rlim_cur == RLIM_INFINITY || static_cast<long>(limit.rlim_cur) >= 20 - target);
}

TEST(ThreadPriority, EachRoleGetsItsStepWhereThePermissionsAllow) {
  struct Case {
    ThreadRole role;
    const char *name;
    int step;
  };
  const Case cases[] = {
      {ThreadRole::KeepAlive, "keep-alive", -2},
      {ThreadRole::Render, "render", -1},
      {ThreadRole::Decoder, "decoder", 3},
      {ThreadRole::Receive, "playback receive", -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(niceStep(c.role), c.step);
    int before = 0;
    int after = 0;
    bool applied = false;
    // A fresh thread for each role: the nice value belongs to the thread, not to the process.
    std::thread([&] {
      before = niceOfThisThread();
      applied = applyThreadRole(c.role);
      after = niceOfThisThread();
    }).join();
    // Nice values stop at -20 and 19: a thread started at either end stays there.
    const int target = std::clamp(before + c.step, -20, 19);
    const bool expected = c.step > 0 || mayReach(target);
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(after, applied ? target : before);
    // The thread that started it keeps its own weight.
    EXPECT_EQ(niceOfThisThread(), before);
  }
}

} // namespace
} // namespace dvr
