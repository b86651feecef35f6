/*
 * Puts a live session and a recording view together, and adds helpers to wait for a condition and
 * to pick out requests. A test calls connect with a recorder's port, then waits through connected
 * or waitUntil.
 */
#pragma once

// Runs a live session against a recorder on loopback and waits for what it shows.

#include "protocol/live_session.h"
#include "support/recording_view.h"
#include "support/scripted_recorder.h"

#include <chrono>
#include <functional>
#include <thread>

namespace dvr::test {

using namespace std::chrono_literals;

inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done())
      return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

// Requests of one kind, in the order they arrived.
inline std::vector<ReceivedRequest> only(const std::vector<ReceivedRequest> &all,
                                         const std::string &method, int command = -1) {
  std::vector<ReceivedRequest> out;
  for (const auto &r : all) {
    // A negative command matches every request of the method.
    if (r.method == method && (command < 0 || r.command() == command))
      out.push_back(r);
  }
  return out;
}

struct SessionUnderTest {
  // Declared before the session, so it is destroyed after it: the session is given this view's
  // address as an observer.
  RecordingView view;
  LiveSession session;

  SessionUnderTest() { session.recorder().addStatusObserver(&view); }

  void connect(int port, const std::string &address = "127.0.0.1", const std::string &id = "admin",
               const std::string &password = "1111") {
    // The address and login are set before the thread that is to use them starts.
    session.recorder().setInputs(address, port, id, password);
    session.recorder().startTcpCommThread();
  }
  bool connected(std::chrono::milliseconds timeout = 5s) {
    // Searches the history, so it stays true after a later disconnect.
    return view.waitForStatus("Receiving DVR Time...", timeout);
  }
  bool allSocketsClosed() const {
    for (int ch = 0; ch < kMaxChannels; ++ch)
      if (session.recorder().channelConnected(ch))
        return false;
    return true;
  }
};

} // namespace dvr::test
