// dvr-emulator: the recorder's side of the protocol, for tests, benchmarks and demos.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "ddns_responder.h"
#include "emu_log.h"
#include "emulator_options.h"
#include "emulator_server.h"
#include "web_setup_server.h"

const char *dvrEmulatorVersion();

// Exit status 0 is a normal end, help or version; 1 is a failed start, or deviations seen under
// strict; 2 is bad options. --version is looked for before parsing, so it works even beside
// invalid options.
int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--version") {
      std::printf("dvr-emulator %s\n", dvrEmulatorVersion());
      return 0;
    }
  }
  emu::EmulatorOptions options;
  bool help = false;
  std::string error;
  if (!emu::parseOptions(argc, argv, options, help, error)) {
    std::fprintf(stderr, "dvr-emulator: %s\nTry dvr-emulator --help.\n", error.c_str());
    return 2;
  }
  if (help) {
    std::fputs(emu::helpText().c_str(), stdout);
    return 0;
  }
  // Every thread inherits the blocked signals; the main thread takes them with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Has to come before the first start() below: a thread created earlier would not have the
  // signals blocked, and one delivered to it would end the process without the orderly stop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a socket the peer has closed then fails with EPIPE instead of killing the process.
  signal(SIGPIPE, SIG_IGN);

  emu::logLine(std::string("dvr-emulator ") + dvrEmulatorVersion() + " starting");
  int port = 0;
  std::unique_ptr<emu::EmulatorServer> server;
  std::unique_ptr<emu::DdnsResponder> ddns;
  std::unique_ptr<emu::WebSetupServer> web;
  // The redirector replaces both recorder and web page, so exactly one of ddns and server is set
  // after this branch. The shutdown code below tests the pointers to know what to stop.
  if (options.ddnsMode) {
    ddns = std::make_unique<emu::DdnsResponder>(options);
    if (!ddns->start(error)) {
      std::fprintf(stderr, "dvr-emulator: %s\n", error.c_str());
      return 1;
    }
    port = ddns->port();
  } else {
    // The setup page is an extra: a busy web port (several emulators on one machine) costs the
    // page, not the recorder. With --web-port 0 the login reply names the port picked.
    web = std::make_unique<emu::WebSetupServer>(options);
    if (web->start(error)) {
      // Must be stored before the EmulatorServer is built, since that takes its own copy of the
      // options.
      options.webPort = web->port();
      emu::logLine("web setup page on http://" + options.listenAddress + ":" +
                   std::to_string(web->port()) + "/");
    } else {
      emu::logLine("web setup page: " + error + "; serving none");
      web.reset();
    }
    server = std::make_unique<emu::EmulatorServer>(options);
    if (!server->start(error)) {
      std::fprintf(stderr, "dvr-emulator: %s\n", error.c_str());
      return 1;
    }
    port = server->port();
  }
  std::printf("listening on %s:%d\n", options.listenAddress.c_str(), port);
  // stdout is fully buffered when it is a pipe, so without the flush a parent process waiting for
  // this line to learn the port would not see it while main sits in sigwait.
  std::fflush(stdout);
  emu::logLine(options.ddnsMode ? "dynamic-DNS redirector ready"
                                : std::to_string(options.channels) + " channels of " +
                                      std::to_string(options.width) + "x" +
                                      std::to_string(options.height) + " at " +
                                      std::to_string(options.fps) + " fps ready");

  int signal = 0;
  sigwait(&stopSignals, &signal);
  emu::logLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
  int status = 0;
  if (server) {
    server->stop();
    // Read only after stop(), which has waited for the connection threads, so deviations from the
    // last moments are included.
    const auto deviations = server->deviations();
    if (options.strict && !deviations.empty()) {
      emu::logLine("strict: " + std::to_string(deviations.size()) +
                   " deviation(s) from the protocol; exit status 1");
      status = 1;
    }
  }
  if (ddns) {
    ddns->stop();
  }
  if (web) {
    web->stop();
  }
  emu::logLine("stopped");
  return status;
}
