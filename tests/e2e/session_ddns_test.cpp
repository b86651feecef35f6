/*
 * Sends a live session through a redirector on loopback and checks where it leads, or which status
 * text a failure shows. The emulator processes come first because their ports feed both the
 * settings and the connection inputs; only then is the session built, connected and watched
 * through its view.
 */
#include "support/emulator_process.h"
#include "support/session_fixture.h"

#include <gtest/gtest.h>

namespace dvr::test {
namespace {

// A session whose redirector is the loopback address on the given HTTP port. The settings are
// process-wide; the previous ones come back when the test ends.
struct DdnsSession {
  Settings saved = settings();
  RecordingView view;
  std::unique_ptr<LiveSession> session;

  // The settings are replaced before the session is built, so it never exists with the saved
  // redirector.
  explicit DdnsSession(int redirectorPort) {
    Settings s = saved;
    s.ddnsRedirector = "127.0.0.1";
    s.ddnsRedirectorPort.port = static_cast<uint16_t>(redirectorPort);
    setSettings(s);
    session = std::make_unique<LiveSession>();
    session->recorder().addStatusObserver(&view);
  }
  // The session ends first, while the view it reports to and the loopback settings are still in
  // place.
  ~DdnsSession() {
    session.reset();
    setSettings(saved);
  }
  void connect(int recorderPort) {
    session->recorder().setInputs("127.0.0.1", recorderPort, "admin", "1111");
    session->recorder().startTcpCommThread();
  }
};

TEST(SessionDdns, RedirectorLinkLeadsToTheRecorderOnTheTypedPort) {
  EmulatorProcess recorder({"--channels", "2", "--width", "176", "--height", "144"});
  EmulatorProcess redirector({"--ddns-redirector", "--ddns-target", "127.0.0.1"});
  ASSERT_GT(redirector.port(), 0);
  DdnsSession s(redirector.port());
  s.connect(recorder.port());
  ASSERT_TRUE(s.view.waitForStatus("Receiving DVR Time...", 10s)) << s.view.lastStatus();
  EXPECT_EQ(s.session->recorder().address(), "127.0.0.1");
  // The redirector was given only a target address, so the port must still be the one typed in.
  EXPECT_EQ(s.session->recorder().port(), recorder.port());
}

TEST(SessionDdns, RedirectorFailuresShowTheirTextsAfterThreeSeconds) {
  {
    EmulatorProcess redirector({"--ddns-redirector", "--ddns-unknown", "127.0.0.1"});
    DdnsSession s(redirector.port());
    const auto start = std::chrono::steady_clock::now();
    s.connect(5445);
    ASSERT_TRUE(s.view.waitForStatus("Wrong DDNS", 8s)) << s.view.lastStatus();
    // The clock starts before connecting, and 2900 leaves 100 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);
  }
  {
    int closedPort = 0;
    {
      EmulatorProcess gone({"--ddns-redirector"});
      closedPort = gone.port();
    }
    DdnsSession s(closedPort);
    s.connect(5445);
    ASSERT_TRUE(s.view.waitForStatus("DDNS Request Failed", 8s)) << s.view.lastStatus();
  }
}

} // namespace
} // namespace dvr::test
