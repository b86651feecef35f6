// Cameras shared by the walls (CameraHub, SharedCamera) against GStreamer's RTSP server: one
// session per camera however many tiles show it, tried again on the reconnect schedule after the
// server goes away, and never again after a refusal.
#include "camera/rtsp_test_server.h"
#include "connections/camera_hub.h"
#include "connections/hub_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace dvr {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kGenerous = 30s;

template <typename Condition> bool waitUntil(Condition condition, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A stream that never ends by itself, so that only the server's going away ends it.
std::vector<std::string> liveMount(const std::string &auth = {}) {
  std::vector<std::string> args = {"--mount", "/live=live:160x120@15:h264"};
  if (!auth.empty()) {
    args.push_back("--auth");
    args.push_back(auth);
  }
  return args;
}

camera::CameraConfig configOf(const test::RtspTestServer &server, const std::string &path) {
  camera::CameraConfig c;
  c.name = "shared test camera";
  c.url = server.url(path);
  c.connectTimeout = 5s;
  c.packetTimeout = 5s;
  return c;
}

TEST(SharedCamera, RefusalsAreToldApartFromLosses) {
  for (const char *refusal : {"401 Unauthorized", "403 Forbidden", "404 Not Found", "404"})
    EXPECT_TRUE(isCameraRefusal(refusal)) << refusal;
  for (const char *loss : {"stream lost", "connection refused", "no answer within 10 s",
                           "4010 things", "host not found: 404.example", ""})
    EXPECT_FALSE(isCameraRefusal(loss)) << loss;
}

TEST(SharedCamera, OneSessionForAllTilesThatEndsWithTheLast) {
  test::RtspTestServer server;
  ASSERT_TRUE(server.start(liveMount()));
  CameraHub hub;
  test::CountingTile first;
  test::CountingTile second;
  CameraSubscription a = hub.subscribe("cam", configOf(server, "/live"), first);
  CameraSubscription b = hub.subscribe("cam", configOf(server, "/live"), second);
  EXPECT_EQ(hub.sharedCameras(), std::vector<std::string>{"cam"});
  EXPECT_EQ(hub.tileCount("cam"), 2);
  ASSERT_TRUE(waitUntil([&] { return first.pictures() > 3 && second.pictures() > 3; }, kGenerous));
  EXPECT_EQ(hub.state("cam").kind, SharedKind::Connected);
  EXPECT_EQ(hub.state("cam").text, "Streaming");
  EXPECT_STREQ(cameraKindName(hub.state("cam").kind), "streaming");

  a.reset();
  first.close();
  EXPECT_EQ(hub.tileCount("cam"), 1);
  const int before = second.pictures();
  ASSERT_TRUE(waitUntil([&] { return second.pictures() > before + 3; }, kGenerous))
      << "the other tile still gets pictures";
  b.reset();
  second.close();
  EXPECT_TRUE(hub.sharedCameras().empty());
  EXPECT_EQ(hub.state("cam").kind, SharedKind::Idle);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(first.afterClose() + second.afterClose(), 0) << "no picture after leaving";
}

TEST(SharedCamera, NewSettingsStartANewSessionAndTheOldOneLastsWhileItsTilesStay) {
  test::RtspTestServer server;
  ASSERT_TRUE(server.start(liveMount()));
  CameraHub hub;
  test::CountingTile before;
  test::CountingTile after;
  camera::CameraConfig overTcp = configOf(server, "/live");
  CameraSubscription a = hub.subscribe("cam", overTcp, before);
  ASSERT_TRUE(waitUntil([&] { return before.pictures() > 3; }, kGenerous));
  camera::CameraConfig overUdp = overTcp;
  overUdp.transport = camera::CameraTransport::Udp;
  overUdp.name = "renamed"; // a name alone would not need a new session
  CameraSubscription b = hub.subscribe("cam", overUdp, after);
  EXPECT_EQ(hub.tileCount("cam"), 1) << "the id names the new session, with its own tile";
  const int old = before.pictures();
  ASSERT_TRUE(
      waitUntil([&] { return after.pictures() > 3 && before.pictures() > old + 3; }, kGenerous))
      << "both sessions stream while each has a tile";
  a.reset();
  before.close();
  const int now = after.pictures();
  ASSERT_TRUE(waitUntil([&] { return after.pictures() > now + 3; }, kGenerous));
  EXPECT_EQ(hub.state("cam").kind, SharedKind::Connected);
  test::CountingTile third;
  CameraSubscription c = hub.subscribe("cam", overUdp, third);
  EXPECT_EQ(hub.tileCount("cam"), 2) << "the same settings join the session";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(before.afterClose(), 0);
}

TEST(SharedCamera, ComesBackByItselfAfterTheServerStopsAndReturns) {
  test::RtspTestServer server;
  ASSERT_TRUE(server.start(liveMount()));
  const int port = server.port();
  CameraHub hub;
  test::CountingTile tile;
  CameraSubscription s = hub.subscribe("cam", configOf(server, "/live"), tile);
  ASSERT_TRUE(waitUntil([&] { return tile.pictures() > 3; }, kGenerous));

  server.stop();
  ASSERT_TRUE(
      waitUntil([&] { return hub.state("cam").kind == SharedKind::Reconnecting; }, kGenerous))
      << sharedStateText(hub.state("cam"));
  const SharedState waiting = hub.state("cam");
  EXPECT_EQ(waiting.text, "Disconnected");
  EXPECT_EQ(sharedStateText(waiting).rfind("Disconnected - reconnecting", 0), 0u)
      << sharedStateText(waiting);
  EXPECT_FALSE(hub.lastReason("cam").empty());
  // A try while the server is away fails, and the next waits longer (2 s after 1 s, jittered).
  ASSERT_TRUE(waitUntil([&] { return hub.state("cam").failures >= 2; }, kGenerous));
  EXPECT_EQ(hub.state("cam").text, "Connection Failed");

  ASSERT_TRUE(server.start(liveMount(), port));
  ASSERT_TRUE(waitUntil([&] { return hub.state("cam").reconnects == 1; }, 60s))
      << sharedStateText(hub.state("cam"));
  EXPECT_EQ(hub.state("cam").kind, SharedKind::Connected);
  const int before = tile.pictures();
  EXPECT_TRUE(waitUntil([&] { return tile.pictures() > before + 3; }, kGenerous))
      << "pictures again after the comeback";
}

TEST(SharedCamera, ARefusalStopsTheTriesAndKeepsItsText) {
  test::RtspTestServer server;
  ASSERT_TRUE(server.start(liveMount("adm:right")));
  struct Case {
    const char *path;
    const char *password;
    const char *text;
  };
  for (const Case &c :
       {Case{"/live", "wrong", "401 Unauthorized"}, Case{"/nothere", "right", "404 Not Found"}}) {
    CameraHub hub;
    test::CountingTile tile;
    camera::CameraConfig config = configOf(server, c.path);
    config.user = "adm";
    config.password = c.password;
    CameraSubscription s = hub.subscribe("cam", config, tile);
    ASSERT_TRUE(waitUntil([&] { return hub.state("cam").kind == SharedKind::Refused; }, kGenerous))
        << c.path << ": " << sharedStateText(hub.state("cam"));
    EXPECT_EQ(hub.state("cam").text, c.text);
    EXPECT_EQ(sharedStateText(hub.state("cam")), c.text);
    // Longer than the first retry would wait (1 s and up to 20 % more): still refused.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(hub.state("cam").kind, SharedKind::Refused) << c.path;
    EXPECT_EQ(hub.state("cam").failures, 0) << c.path << ": a refusal is no failure to retry";
    EXPECT_EQ(tile.pictures(), 0);
  }
}

} // namespace
} // namespace dvr
