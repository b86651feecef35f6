#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "emulator_options.h"
#include "unique_fd.h"

// The recorder's small web setup page on its web port: "GET /index.html?client" (device types
// below 200) and "GET /cgi-bin/websetup.cgi" (200 and above) answer a page naming the recorder;
// anything else is 404. One HTTP exchange per connection; several connections are served at once
// because a browser opens some in advance and may send nothing on them.
namespace emu {

// The whole HTTP reply to a request line's method and target (pure, for tests and the server).
std::string webSetupReply(const std::string &method, const std::string &target,
                          const EmulatorOptions &o);

class WebSetupServer {
public:
  static constexpr int kMaxClients = 16;
  static constexpr size_t kMaxRequest = 8192;

  explicit WebSetupServer(EmulatorOptions o) : options_(std::move(o)) {}
  ~WebSetupServer();
  WebSetupServer(const WebSetupServer &) = delete;
  WebSetupServer &operator=(const WebSetupServer &) = delete;

  // Listens on the listen address and options.webPort (0: a free port); false with a reason.
  bool start(std::string &error);
  void stop();
  int port() const { return port_; }

private:
  void run();

  EmulatorOptions options_;
  UniqueFd listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

} // namespace emu
