#include "protocol/dns_test_servers.h"
#include "support/session_fixture.h"

#include "support/session_test_access.h"

#include <gtest/gtest.h>

namespace dvr::test {
namespace {

TEST(LiveSessionByName, HostNameIsResolvedByTheClientsOwnLookup) {
  Dnsmasq dns({"--host-record=recorder.test,127.0.0.1"}, "recorder.test");
  ASSERT_TRUE(dns.running());
  SettingsGuard guard;
  Settings s = settings();
  // Set before any session connects, because the lookup is part of connecting.
  s.publicDnsServer = dns.server();
  setSettings(s);

  ScriptedRecorder recorder;
  SessionUnderTest t;
  t.connect(recorder.port(), "recorder.test");
  ASSERT_TRUE(t.connected()) << t.view.lastStatus();
  ASSERT_TRUE(recorder.waitFor([](const auto &all) { return only(all, "PLAY").size() == 4; }, 5s));
  EXPECT_EQ(recorder.connectionCount(), 4);
  EXPECT_EQ(static_cast<uint32_t>(internals(t.session.recorder()).deviceAddress().load()),
            ipv4("127.0.0.1"));
  // Requests carry the name as typed.
  EXPECT_EQ(only(recorder.requests(), "OPTIONS")[0].head.rfind("OPTIONS rtsp://recorder.test ", 0),
            0u);
  t.session.recorder().stopTcpCommThread();

  SessionUnderTest unknown;
  unknown.connect(recorder.port(), "nowhere.test");
  EXPECT_TRUE(unknown.view.waitForStatus("Connection Failed", 6s)) << unknown.view.lastStatus();
}

} // namespace
} // namespace dvr::test
