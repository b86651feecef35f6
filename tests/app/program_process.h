#pragma once

// One of the project's programs as a child process, with its standard output and error
// collected, for the tests that run the real binaries (options, version, signals, the package).

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace dvr::test {

class ProgramProcess {
public:
  // Starts argv[0] (a path, or a name looked up in PATH) with `set` added to the environment and
  // the variables in `unset` taken out. Standard input is /dev/null.
  ProgramProcess(std::vector<std::string> argv,
                 std::vector<std::pair<std::string, std::string>> set = {},
                 std::vector<std::string> unset = {});
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess &) = delete;
  ProgramProcess &operator=(const ProgramProcess &) = delete;

  bool started() const { return m_pid > 0; }
  // Reads output until `done` holds for standard error or the time runs out; false then.
  bool waitForError(const std::function<bool(const std::string &)> &done,
                    std::chrono::milliseconds timeout);
  void signal(int sig);
  // Waits for the end (killing the program after `timeout`); the exit status, or -1 when it did
  // not exit by itself.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  const std::string &out() const { return m_out; }
  const std::string &err() const { return m_err; }

private:
  // Reads what is there within `ms`; false when both pipes are closed.
  bool pump(int ms);

  pid_t m_pid = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  int m_status = -1;
  bool m_reaped = false;
  std::string m_out;
  std::string m_err;
};

// Runs a program to its end and returns (exit status, standard output, standard error).
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};
ProgramRun runProgram(std::vector<std::string> argv,
                      std::vector<std::pair<std::string, std::string>> set = {},
                      std::vector<std::string> unset = {});

} // namespace dvr::test
