/*
 * Starts a program with an edited environment and collects its standard output and error through
 * two pipes. The constructor spawns the child, and pump then moves whatever has arrived into the
 * two strings; waitForError and wait are loops around it, so output is read only while one of them
 * runs. Once the child is reaped its process id is not used again. runProgram wraps the whole life
 * of a process into one call.
 */
#include "app/program_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace dvr::test {

ProgramProcess::ProgramProcess(std::vector<std::string> argv,
                               std::vector<std::pair<std::string, std::string>> set,
                               std::vector<std::string> unset) {
  std::vector<std::string> envText;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // A variable that is about to be set is dropped as well, so the child does not get two entries
    // with one name.
    const bool dropped =
        std::find(unset.begin(), unset.end(), name) != unset.end() ||
        std::any_of(set.begin(), set.end(), [&](const auto &kv) { return kv.first == name; });
    if (!dropped)
      envText.push_back(entry);
  }
  for (const auto &[name, value] : set)
    envText.push_back(name + "=" + value);
  // The pointers are taken only once the strings are complete, as a growing vector would move them
  // and leave the pointers dangling.
  std::vector<char *> envp;
  for (std::string &e : envText)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char *> args;
  for (std::string &a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // Close-on-exec keeps the pipe ends themselves out of the started program; the copies made by
  // dup2 on descriptors 1 and 2 do not carry the flag and stay open.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  const int rc = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  m_outFd = outPipe[0];
  m_errFd = errPipe[0];
  // After a failed spawn the process id is unspecified, so it is reset for started() and the
  // guards on m_pid.
  if (rc != 0)
    m_pid = -1;
}

ProgramProcess::~ProgramProcess() {
  if (m_pid > 0 && !m_reaped) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  for (int fd : {m_outFd, m_errFd}) {
    if (fd >= 0)
      ::close(fd);
  }
}

bool ProgramProcess::pump(int ms) {
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  int open = 0;
  for (const pollfd &p : fds)
    open += p.fd >= 0;
  if (open == 0)
    return false;
  // A timeout or an interrupted poll also gives true: it means that a pipe is still open, not that
  // anything was read.
  if (::poll(fds, 2, ms) <= 0)
    return true;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].revents == 0)
      continue;
    char chunk[4096];
    // A closed pipe is reported too, and shows here as a read of 0 bytes. The descriptor then
    // becomes -1, which poll ignores.
    const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
    if (n > 0) {
      (i == 0 ? m_out : m_err).append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(fds[i].fd);
      (i == 0 ? m_outFd : m_errFd) = -1;
    }
  }
  return true;
}

bool ProgramProcess::waitForError(const std::function<bool(const std::string &)> &done,
                                  std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done(m_err)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // Waits in slices of at most 100 ms: with 250 ms left it polls for 100. When time or pipes run
    // out, the text gets a last look.
    if (left.count() <= 0 || !pump(static_cast<int>(std::min<long>(left.count(), 100))))
      return done(m_err);
  }
  return true;
}

void ProgramProcess::signal(int sig) {
  // Besides a reused id this keeps out -1, which kill takes as every process it may signal.
  if (m_pid > 0 && !m_reaped)
    ::kill(m_pid, sig);
}

int ProgramProcess::wait(std::chrono::milliseconds timeout) {
  if (m_pid <= 0)
    return -1;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!m_reaped) {
    // Reading goes on during the wait, because a child that fills a pipe would block and never
    // exit.
    pump(50);
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_reaped = true;
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (std::chrono::steady_clock::now() > end) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
      m_reaped = true;
      m_status = -1;
    }
  }
  // The rest of the output; a helper process that kept the pipes open does not hold us up long.
  const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while ((m_outFd >= 0 || m_errFd >= 0) && std::chrono::steady_clock::now() < drained)
    pump(50);
  return m_status;
}

ProgramRun runProgram(std::vector<std::string> argv,
                      std::vector<std::pair<std::string, std::string>> set,
                      std::vector<std::string> unset) {
  ProgramProcess p(std::move(argv), std::move(set), std::move(unset));
  ProgramRun r;
  // Comes before out() and err(), since waiting is what collects the text.
  r.status = p.wait();
  r.out = p.out();
  r.err = p.err();
  return r;
}

} // namespace dvr::test
