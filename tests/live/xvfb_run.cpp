/*
 * Starts the running test binary a second time under xvfb-run through a shell, collects its merged
 * output and turns the wait status into an exit code.
 */
#include "live/xvfb_run.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace dvr::test {

std::string runSelfUnderXvfb(const std::string &filter, const std::string &environment,
                             int &status) {
  status = -1;
  char self[4096];
  // readlink does not terminate the string, hence the byte kept free for the null below.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return "cannot find this test binary";
  self[n] = '\0';
  const std::string command = "DVR_LIVE_TEST_ON_DISPLAY=1 QT_QPA_PLATFORM=xcb " + environment +
                              " xvfb-run -a -s '-screen 0 1280x800x24' '" + std::string(self) +
                              "' --gtest_filter=" + filter + " 2>&1";
  FILE *p = ::popen(command.c_str(), "r");
  if (p == nullptr)
    return "cannot start xvfb-run";
  std::string out;
  char chunk[1024];
  size_t got = 0;
  // Reading to the end first keeps the child from blocking on a full pipe while pclose waits for
  // it.
  while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0)
    out.append(chunk, got);
  const int raw = ::pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

} // namespace dvr::test
