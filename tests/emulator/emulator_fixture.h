#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emu_log.h"
#include "emulator_server.h"
#include "scripted_client.h"

namespace emutest {

// Small pictures keep the tests cheap; every test gets its own emulator on an ephemeral port.
inline emu::EmulatorOptions smallOptions() {
  emu::EmulatorOptions o;
  o.port = 0;
  o.width = 176;
  o.height = 144;
  o.fps = 30;
  o.gop = 15;
  o.loopSeconds = 1;
  o.channels = 4;
  o.warmUp = false; // each test encodes only the channels it streams
  return o;
}

class EmulatorTest : public ::testing::Test {
protected:
  void startEmulator(emu::EmulatorOptions o = smallOptions()) {
    emu::setLogQuiet(true);
    server = std::make_unique<emu::EmulatorServer>(o);
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
  }
  std::unique_ptr<ScriptedClient> client(int channel = 0, const std::string &mode = "Live") {
    auto c = std::make_unique<ScriptedClient>(server->port());
    c->port = server->port();
    c->channel = channel;
    c->mode = mode;
    return c;
  }
  void TearDown() override {
    if (server) server->stop();
  }
  std::unique_ptr<emu::EmulatorServer> server;
};

} // namespace emutest
