#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator_options.h"
#include "server_context.h"
#include "unique_fd.h"

// The recorder emulator as a library: listens, serves any number of connections at once, and
// tells tests what it saw (deviations from the protocol, commands received).
namespace emu {

class Connection;

class EmulatorServer {
public:
  explicit EmulatorServer(EmulatorOptions options);
  ~EmulatorServer();
  EmulatorServer(const EmulatorServer &) = delete;
  EmulatorServer &operator=(const EmulatorServer &) = delete;

  // Binds and starts accepting; false with a reason on failure. With port 0 the system picks one.
  bool start(std::string &error);
  // Stops accepting, ends every connection and waits for their threads.
  void stop();
  int port() const { return port_.load(); }

  std::vector<std::string> deviations() const { return ctx_->deviations(); }
  std::vector<ReceivedCommand> commands() const { return ctx_->commands(); }
  const EmulatorOptions &options() const { return ctx_->options(); }

private:
  // Binds and listens on `port` (0: any); the listener and port_ are set on success.
  bool listen(int port, std::string &error);
  void acceptLoop();
  void reapFinished();
  // Ends every connection (resetting it when `abortive`) and waits for their threads.
  void stopConnections(bool abortive);

  std::unique_ptr<ServerContext> ctx_;
  UniqueFd listener_; // the acceptor thread's once started; absent while down
  std::atomic<int> port_{0}; // kept across a down and up cycle; read by other threads
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::thread warmer_; // pre-encodes the loops so the first picture comes at once
  std::mutex connectionsMutex_; // guards connections_
  std::vector<std::unique_ptr<Connection>> connections_;
  int nextId_ = 1;
};

} // namespace emu
