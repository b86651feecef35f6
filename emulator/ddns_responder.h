#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "emulator_options.h"
#include "unique_fd.h"

// The dynamic-DNS web redirector: answers "GET /" with a page whose link names the recorder
// host, or with "DVR_Error=" for a name it does not know. One short HTTP exchange per connection.
namespace emu {

// The reply to a request whose Host header is `host` (pure, for tests and the responder).
std::string ddnsReply(const std::string &host, const EmulatorOptions &o);

class DdnsResponder {
public:
  explicit DdnsResponder(EmulatorOptions o) : options_(std::move(o)) {}
  ~DdnsResponder();
  bool start(std::string &error);
  void stop();
  int port() const { return port_; }

private:
  void run();
  void serve(int fd);

  EmulatorOptions options_;
  UniqueFd listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

} // namespace emu
