/*
 * Runs the emulator as a child process, learns its port from its standard output and gathers its
 * standard error on a reader thread. The constructor forks, then reads one line to find the port.
 * readLog adds each finished line under m_lock and wakes waitFor, while lines and lineCount copy
 * from the same list. stop ends the child first, because the reader thread finishes only when the
 * child's end of the pipe closes.
 */
#include "support/emulator_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dvr::test {

EmulatorProcess::EmulatorProcess(std::vector<std::string> args,
                                 std::chrono::milliseconds startup) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0)
    return;
  // Port 0 lets the system pick a free port, which is why it has to be read back below.
  args.insert(args.begin(), {DVR_EMULATOR_PATH, "--listen", "127.0.0.1", "--port", "0"});
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(err[0]);
    std::vector<char *> argv;
    for (auto &a : args)
      argv.push_back(a.data());
    // execv finds the end of the arguments by this null; the pointers lead into args, which must
    // stay unchanged until then.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails. _Exit skips the exit handlers and stream buffers copied from
    // the parent.
    std::_Exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  m_reader = std::thread([this, fd = err[0]] { readLog(fd); });

  // The first line on standard output: "listening on 127.0.0.1:PORT".
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + startup;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    // Waits in slices of 100 ms, so that a silent child cannot hold the loop far past the
    // deadline.
    if (::poll(&p, 1, 100) <= 0)
      continue;
    char c = 0;
    if (::read(out[0], &c, 1) != 1)
      break;
    line += c;
  }
  ::close(out[0]);
  const auto at = line.find("listening on ");
  const auto colon = line.rfind(':');
  if (at != std::string::npos && colon != std::string::npos && colon > at) {
    m_port = std::atoi(line.c_str() + colon + 1);
  }
}

EmulatorProcess::~EmulatorProcess() { stop(); }

int EmulatorProcess::stop() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGINT);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Forgetting the process makes a second stop, such as the destructor's, harmless: it returns
    // the status kept from the first.
    m_pid = -1;
  }
  if (m_reader.joinable())
    m_reader.join(); // the pipe closes with the process
  return m_status;
}

void EmulatorProcess::readLog(int fd) {
  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    // A read may end in the middle of a line; the rest waits here for its newline.
    pending.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      // "HH:MM:SS.mmm text"
      const auto space = line.find(' ');
      // In "12:34:56.789 text" the space is at index 12, so 13 characters go. Lines of another
      // shape stay whole.
      if (space != std::string::npos && space == 12)
        line.erase(0, 13);
      {
        std::lock_guard guard(m_lock);
        m_lines.push_back(std::move(line));
      }
      m_changed.notify_all();
    }
  }
  ::close(fd);
}

std::vector<std::string> EmulatorProcess::lines() const {
  std::lock_guard guard(m_lock);
  return m_lines;
}

size_t EmulatorProcess::lineCount() const {
  std::lock_guard guard(m_lock);
  return m_lines.size();
}

bool EmulatorProcess::waitFor(size_t from,
                              const std::function<bool(const std::vector<std::string> &)> &done,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock guard(m_lock);
  return m_changed.wait_for(guard, timeout, [&] {
    // A `from` past the end gives an empty tail. `done` runs with m_lock held, so it must not call
    // lines or lineCount.
    const std::vector<std::string> tail(
        m_lines.begin() + static_cast<long>(std::min(from, m_lines.size())), m_lines.end());
    return done(tail);
  });
}

int lineChannel(const std::string &line) {
  const auto at = line.find(" ch ");
  const auto close = line.find(']');
  if (line.rfind("[conn ", 0) != 0 || at == std::string::npos || close == std::string::npos ||
      at > close) {
    return -1;
  }
  // Skips the four characters of " ch ": "[conn 2 ch 5] PLAY" gives 5.
  return std::atoi(line.c_str() + at + 4);
}

std::string lineEvent(const std::string &line) {
  const auto close = line.find("] ");
  return close == std::string::npos ? line : line.substr(close + 2);
}

} // namespace dvr::test
