#pragma once

// GStreamer's RTSP server as the camera of a test (rtsp_test_server.py beside this file), run by
// Debian's /usr/bin/python3, which has GStreamer's bindings; and the test streams it serves.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace dvr::test {

class RtspTestServer {
public:
  RtspTestServer() = default;
  ~RtspTestServer() { stop(); }
  RtspTestServer(const RtspTestServer &) = delete;
  RtspTestServer &operator=(const RtspTestServer &) = delete;

  // Starts the server with these arguments (--mount ..., --auth ...) on `port` (0: a free one)
  // and waits up to 30 s until it listens. False when it did not come up.
  bool start(const std::vector<std::string> &arguments, int port = 0) {
    stop();
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
      return false;
    }
    std::vector<std::string> words = {"/usr/bin/python3",
                                      DVR_SOURCE_DIR "/tests/camera/rtsp_test_server.py", "--port",
                                      std::to_string(port)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_stdin = input[1]; // the server ends when this closes
    if (rc != 0) {
      m_pid = -1;
      ::close(output[0]);
      return false;
    }
    m_port = readPort(output[0]);
    ::close(output[0]);
    return m_port > 0;
  }

  // Kills the server (as a camera that loses power) and waits for it.
  void stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGCONT);
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
    if (m_stdin >= 0) {
      ::close(m_stdin);
      m_stdin = -1;
    }
  }
  // Freezes the server: its connections stay open and carry nothing.
  void pause() { ::kill(m_pid, SIGSTOP); }
  void resume() { ::kill(m_pid, SIGCONT); }

  int port() const { return m_port; }
  std::string url(const std::string &path) const {
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + path;
  }

private:
  static int readPort(int fd) {
    std::string text;
    for (int waited = 0; waited < 300 && text.find('\n') == std::string::npos; ++waited) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        continue;
      }
      char chunk[64];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        return 0;
      }
      text.append(chunk, static_cast<size_t>(n));
    }
    int port = 0;
    return std::sscanf(text.c_str(), "PORT %d", &port) == 1 ? port : 0;
  }

  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_port = 0;
};

// The streams the tests serve, made once with the ffmpeg tool: 6 s of a moving test picture at
// 320x240 and 15 fps, a key frame every second, no B-frames (as cameras send).
struct TestStreams {
  std::string folder;
  std::string file(const std::string &codec) const { return folder + "/" + codec + ".mkv"; }
  // "--mount /CODEC=file:FOLDER/CODEC.mkv:CODEC" for each codec.
  std::vector<std::string> mounts() const {
    std::vector<std::string> out;
    for (const char *codec : {"h264", "h265", "mjpeg"}) {
      out.push_back("--mount");
      out.push_back(std::string("/") + codec + "=file:" + file(codec) + ":" + codec);
    }
    return out;
  }

  bool make() {
    char pattern[] = "/tmp/dvr-camera-streams-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
      return false;
    folder = pattern;
    const std::string input =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=15 -t 6 ";
    const std::string commands[] = {
        input + "-c:v libx264 -g 15 -bf 0 -pix_fmt yuv420p " + file("h264"),
        input + "-c:v libx265 -x265-params log-level=error:keyint=15:bframes=0 -pix_fmt yuv420p " +
            file("h265"),
        // Baseline JPEG with the standard Huffman tables: what RTP can carry (RFC 2435).
        input + "-c:v mjpeg -huffman default -q:v 3 -pix_fmt yuvj420p " + file("mjpeg"),
    };
    for (const std::string &command : commands) {
      if (std::system(command.c_str()) != 0)
        return false;
    }
    return true;
  }
  void remove() {
    if (!folder.empty()) {
      (void)std::system(("rm -rf " + folder).c_str());
      folder.clear();
    }
  }
};

} // namespace dvr::test
