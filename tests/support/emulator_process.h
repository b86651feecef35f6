#pragma once

// Runs the real dvr-emulator binary on an ephemeral loopback port for end-to-end tests.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace dvr::test {

class EmulatorProcess {
public:
  // Starts `dvr-emulator --port 0 ARGS...` and waits up to `startup` for its "listening on" line.
  explicit EmulatorProcess(const std::vector<std::string> &args,
                           std::chrono::milliseconds startup = std::chrono::seconds(60)) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> all = {DVR_EMULATOR_PATH, "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (std::getenv("DVR_EMULATOR_LOG") == nullptr) {
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    m_out = out[0];
    readPort(startup);
  }
  ~EmulatorProcess() { stop(); }
  EmulatorProcess(const EmulatorProcess &) = delete;
  EmulatorProcess &operator=(const EmulatorProcess &) = delete;

  int port() const { return m_port; }

  // Ctrl-C, as a user would; returns the exit status (-1 if it did not exit normally).
  int stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGINT);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      m_pid = -1;
    }
    if (m_out >= 0) {
      ::close(m_out);
      m_out = -1;
    }
    return m_status;
  }

private:
  void readPort(std::chrono::milliseconds startup) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + startup;
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(m_out, &c, 1) != 1) return;
      if (c != '\n') {
        text += c;
        continue;
      }
      const auto at = text.find("listening on ");
      if (at != std::string::npos) {
        m_port = std::atoi(text.c_str() + text.rfind(':') + 1);
        return;
      }
      text.clear();
    }
  }

  pid_t m_pid = -1;
  int m_out = -1;
  int m_port = 0;
  int m_status = -1;
};

} // namespace dvr::test
