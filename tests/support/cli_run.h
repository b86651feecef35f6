#pragma once

// Runs dvr-cli (the binary under test) through the shell and collects its standard output.

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace dvr::test {

struct CliRun {
  int status = -1;
  std::string out;
};

// Runs a shell command line; "dvr-cli" in it names the binary under test. Standard error is
// dropped.
inline CliRun runShell(std::string command) {
  const auto at = command.find("dvr-cli");
  command.replace(at, 7, DVR_CLI_PATH);
  CliRun r;
  FILE *p = ::popen((command + " 2>/dev/null").c_str(), "r");
  char chunk[512];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
    r.out.append(chunk, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

} // namespace dvr::test
