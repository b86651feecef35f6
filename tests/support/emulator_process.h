#pragma once

// The real dvr-emulator binary on an ephemeral loopback port, with its log lines collected so a
// test can see what the recorder side received.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace dvr::test {

class EmulatorProcess {
public:
  // Starts dvr-emulator with "--port 0" and `args`, and waits (up to `startup`: a big picture
  // takes a while to pre-encode) for its "listening on" line.
  explicit EmulatorProcess(std::vector<std::string> args,
                           std::chrono::milliseconds startup = std::chrono::seconds(60));
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess &) = delete;
  EmulatorProcess &operator=(const EmulatorProcess &) = delete;

  int port() const { return m_port; }
  // Ctrl-C, as a user would; returns the exit status (-1 when it did not exit normally). With
  // --strict, 1 means a deviation was logged.
  int stop();
  bool running() const { return m_port > 0; }

  // Log lines (standard error) so far, without their time stamps.
  std::vector<std::string> lines() const;
  size_t lineCount() const;
  // Waits until the lines from index `from` on satisfy `done`; false after the time-out.
  bool waitFor(size_t from, const std::function<bool(const std::vector<std::string> &)> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
  void readLog(int fd);

  pid_t m_pid = -1;
  int m_port = 0;
  int m_status = -1;
  std::thread m_reader;
  mutable std::mutex m_lock; // guards m_lines
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

// The channel of a "[conn N ch C] ..." line, or -1.
int lineChannel(const std::string &line);
// The text after the "[conn N ch C] " tag.
std::string lineEvent(const std::string &line);

} // namespace dvr::test
