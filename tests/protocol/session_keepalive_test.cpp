/*
 * Runs real sessions against scripted recorders and a listener that does not answer, to check the
 * timing of keep-alives and of connecting. The keep-alive tests count what the recorder received
 * on its connections; the timeout tests measure how long a session takes to give up. The bounds
 * are loose because they depend on the real clock and on thread scheduling.
 */
#include "support/session_fixture.h"
#include "support/unanswering_listener.h"

#include "support/session_test_access.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvr::test {
namespace {

size_t keepAlivesOnConnection(const std::vector<ReceivedRequest> &all, int connection) {
  size_t n = 0;
  for (const auto &r : only(all, "GET_PARAMETER", 0x13))
    n += r.connection == connection;
  return n;
}

TEST(KeepAlive, PeriodFollowsTheDeviceType) {
  RecorderScript fast;
  fast.channels = 2;
  fast.deviceType = 199;
  // Copied after the channels are set, so the two recorders differ in device type alone.
  RecorderScript slow = fast;
  slow.deviceType = 200;
  ScriptedRecorder fastRecorder(fast);
  ScriptedRecorder slowRecorder(slow);
  SessionUnderTest a;
  SessionUnderTest b;
  a.connect(fastRecorder.port());
  b.connect(slowRecorder.port());
  ASSERT_TRUE(a.connected());
  ASSERT_TRUE(b.connected());
  // The send thread waits 1 s, then sends every 0.95 s (type 199) or 4.75 s (type 200).
  std::this_thread::sleep_for(3500ms);
  const auto fastSeen = fastRecorder.requests();
  const auto slowSeen = slowRecorder.requests();
  for (int conn = 0; conn < 2; ++conn) {
    EXPECT_GE(keepAlivesOnConnection(fastSeen, conn), 2u) << conn;
    EXPECT_LE(keepAlivesOnConnection(fastSeen, conn), 4u) << conn;
    EXPECT_EQ(keepAlivesOnConnection(slowSeen, conn), 0u) << conn;
  }
  const auto fastKeepAlives = only(fastSeen, "GET_PARAMETER", 0x13);
  ASSERT_FALSE(fastKeepAlives.empty());
  EXPECT_EQ(fastKeepAlives[0].body.size(), 16u) << "a keep-alive is the header alone";
  EXPECT_EQ(fastKeepAlives[0].body[10], 8) << "version byte of a version 8 recorder";
}

TEST(KeepAlive, RecorderWithoutGetParameterGetsTheFourByteProbe) {
  RecorderScript script;
  script.channels = 2;
  script.announceGetParameter = false;
  ScriptedRecorder recorder(script);
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.connected());
  // Waits for two probes, so that repetition is covered and not just the first one.
  ASSERT_TRUE(recorder.waitFor([](const auto &all) { return only(all, "$").size() >= 2; }, 4s));
  const auto all = recorder.requests();
  const std::vector<uint8_t> probe = {0x24, 0x01, 0x00, 0x04};
  for (const auto &r : only(all, "$"))
    EXPECT_EQ(r.raw, probe);
  EXPECT_TRUE(only(all, "GET_PARAMETER", 0x13).empty());
  EXPECT_EQ(s.session.recorder().protocolVersion(), -1) << "no version without the token";
}

TEST(ConnectTimeout, UnansweredConnectFailsAfterThreeSeconds) {
  UnansweringListener listener;
  SessionUnderTest s;
  const auto start = std::chrono::steady_clock::now();
  s.connect(listener.port());
  ASSERT_TRUE(s.view.waitForStatus("Connection Failed", 8s)) << s.view.lastStatus();
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 100 ms of tolerance below three seconds, and still fails if the connect
  // is given up at once.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 6s);
  EXPECT_TRUE(s.allSocketsClosed());
}

TEST(ConnectTimeout, CancellingDuringTheConnectEndsWithConnectionFailed) {
  UnansweringListener listener;
  SessionUnderTest s;
  s.connect(listener.port());
  // Gives the session time to be inside its connect. About 2.8 s of the wait then remain, so a
  // stop that returns in under 2 s cannot have sat it out.
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  s.session.recorder().stopTcpCommThread();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the 3-second wait is cut short";
  // Read without waiting: the final status must have been told by the time the stop returns.
  EXPECT_EQ(s.view.lastStatus(), "Connection Failed");
  EXPECT_TRUE(s.allSocketsClosed());
}

} // namespace
} // namespace dvr::test
