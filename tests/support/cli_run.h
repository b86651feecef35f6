#pragma once

// Runs dvr-cli (the binary under test) through the shell and collects its standard output and,
// apart, its standard error.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dvr::test {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line; "dvr-cli" in it names the binary under test.
inline CliRun runShell(std::string command) {
  const auto at = command.find("dvr-cli");
  command.replace(at, 7, DVR_CLI_PATH);
  std::string errPath = "/tmp/dvr-cli-stderr-XXXXXX";
  const int errFd = ::mkstemp(errPath.data());
  if (errFd >= 0)
    ::close(errFd);
  CliRun r;
  // Grouped, so that a pipeline's or a sequence's standard error is collected as a whole.
  FILE *p =
      ::popen(("{ " + command + " ; } 2>" + (errFd >= 0 ? errPath : "/dev/null")).c_str(), "r");
  char chunk[512];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
    r.out.append(chunk, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (errFd >= 0) {
    std::ifstream in(errPath, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(errPath.c_str());
  }
  return r;
}

} // namespace dvr::test
