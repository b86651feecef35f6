#pragma once

// A PulseAudio server of the test's own, with a null sink as its only output: a real sound device
// for Qt Multimedia that takes sound at the real rate and plays it nowhere. It listens on a socket
// in a scratch folder and PULSE_SERVER points this process at it. Without the pulseaudio program
// start() returns false and the caller skips.

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace dvr::test {

class SoundServer {
public:
  SoundServer() = default;
  ~SoundServer() { stop(); }
  SoundServer(const SoundServer &) = delete;
  SoundServer &operator=(const SoundServer &) = delete;

  // Starts the server and waits up to 20 s for its socket. False when it did not come up.
  bool start() {
    char folder[] = "/tmp/dvr-sound-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
      return false;
    m_folder = folder;
    const std::string socket = m_folder + "/native";
    const std::string home = "HOME=" + m_folder;
    const std::string runtime = "XDG_RUNTIME_DIR=" + m_folder;
    std::vector<std::string> words = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "--log-target=stderr", "--log-level=error", "-L", "module-null-sink sink_name=dvr_test",
        "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    std::vector<char *> argv;
    for (std::string &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {home, runtime, "PATH=/usr/bin:/bin"};
    std::vector<char *> envp;
    for (std::string &e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      m_pid = -1;
      return false;
    }
    struct stat st {};
    for (int i = 0; i < 200; ++i) {
      if (::stat(socket.c_str(), &st) == 0) {
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        return true;
      }
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false; // it gave up (not installed, or no room for its socket)
      }
      ::usleep(100'000);
    }
    return false;
  }

  void stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_pid = -1;
      ::unsetenv("PULSE_SERVER");
    }
    if (!m_folder.empty()) {
      const std::string remove = "rm -rf '" + m_folder + "'";
      [[maybe_unused]] const int rc = std::system(remove.c_str());
      m_folder.clear();
    }
  }

private:
  pid_t m_pid = -1;
  std::string m_folder;
};

} // namespace dvr::test
