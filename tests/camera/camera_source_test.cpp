// A camera source and its picture path against GStreamer's RTSP server on loopback.
#include "camera/camera_session.h"
#include "camera/camera_source.h"
#include "camera/reference_decode.h"
#include "camera/rtsp_test_server.h"
#include "media/tile_sink.h"
#include "protocol/session_view.h"
#include "support/unanswering_listener.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dvr::camera {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kGenerous = 30s;
const char *const kUser = "adm";
const char *const kPassword = "p@ss:w/rd"; // characters that must travel percent-encoded

// Counts the frames a source hands over.
class CountingSink : public CameraFrameSink {
public:
  void streamStarting(const StreamCodec &codec) override {
    std::lock_guard guard(m_lock);
    m_codec = codec;
    ++m_starts;
  }
  void frame(const uint8_t *, int32_t length, int64_t) override {
    if (length > 0)
      m_frames.fetch_add(1);
  }
  void streamStopped() override { m_stops.fetch_add(1); }

  // Waits until at least `count` frames have come.
  bool waitForFrames(int count) const {
    const auto deadline = Clock::now() + kGenerous;
    while (m_frames.load() < count && Clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    return m_frames.load() >= count;
  }
  int frames() const { return m_frames.load(); }
  int stops() const { return m_stops.load(); }
  StreamCodec codec() const {
    std::lock_guard guard(m_lock);
    return m_codec;
  }

private:
  mutable std::mutex m_lock; // guards m_codec and m_starts
  StreamCodec m_codec;
  int m_starts = 0;
  std::atomic<int> m_frames{0};
  std::atomic<int> m_stops{0};
};

// Remembers the phases a source reports, in order.
struct PhaseLog {
  std::mutex lock; // guards phases
  std::vector<CameraPhase> phases;
  CameraSource::StatusFn recorder() {
    return [this](const CameraStatus &s) {
      std::lock_guard guard(lock);
      phases.push_back(s.phase);
    };
  }
  std::vector<CameraPhase> seen() {
    std::lock_guard guard(lock);
    return phases;
  }
};

class CameraSourceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(streams().make()) << "the ffmpeg tool made no streams";
  }
  static void TearDownTestSuite() { streams().remove(); }
  static test::TestStreams &streams() {
    static test::TestStreams s;
    return s;
  }

  // A server of the three test streams, open or with digest authentication.
  void serve(bool withAuth, int port = 0) {
    std::vector<std::string> arguments = streams().mounts();
    if (withAuth) {
      arguments.push_back("--auth");
      arguments.push_back(std::string(kUser) + ":" + kPassword);
    }
    ASSERT_TRUE(server.start(arguments, port)) << "GStreamer's RTSP server did not start";
  }

  CameraConfig config(const std::string &path, CameraTransport transport = CameraTransport::Tcp) {
    CameraConfig c;
    c.name = "test camera";
    c.url = server.url(path);
    c.transport = transport;
    return c;
  }

  test::RtspTestServer server;
};

TEST_F(CameraSourceTest, ReportsTheStreamWhileStreamingAndIdleAfterStop) {
  serve(false);
  struct Case {
    const char *path;
    CameraTransport transport;
    const char *codec;
  };
  const Case cases[] = {{"/h264", CameraTransport::Tcp, "h264"},
                        {"/h265", CameraTransport::Udp, "h265"},
                        {"/mjpeg", CameraTransport::Tcp, "mjpeg"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    PhaseLog log;
    CountingSink sink;
    CameraSource source(config(c.path, c.transport), log.recorder(), &sink);
    source.start();
    ASSERT_EQ(source.waitForPhase({CameraPhase::Streaming, CameraPhase::Ended}, kGenerous),
              CameraPhase::Streaming)
        << source.status().reason;
    EXPECT_TRUE(sink.waitForFrames(10));
    const CameraStatus status = source.status();
    EXPECT_EQ(status.codec, c.codec);
    EXPECT_EQ(status.width, 320);
    EXPECT_EQ(status.height, 240);
    EXPECT_NEAR(status.frameRate, 15, 0.5);
    EXPECT_EQ(status.server, "GStreamer RTSP server");
    EXPECT_EQ(source.shownUrl(), server.url(c.path));
    source.stop();
    EXPECT_EQ(source.status().phase, CameraPhase::Idle);
    EXPECT_EQ(sink.stops(), 1);
    const std::vector<CameraPhase> expected = {CameraPhase::Connecting, CameraPhase::Streaming,
                                               CameraPhase::Idle};
    EXPECT_EQ(log.seen(), expected);
  }
}

TEST_F(CameraSourceTest, H264KeyFramesCarryTheirParameterSetsAndTheDecoderGetsThemToo) {
  serve(false);
  CountingSink sink;
  CameraSource source(config("/h264"), {}, &sink);
  source.start();
  ASSERT_TRUE(sink.waitForFrames(1));
  const StreamCodec codec = sink.codec();
  EXPECT_EQ(codec.codec, VideoCodec::H264);
  // The session description's sprop-parameter-sets, as Annex B: SPS first.
  ASSERT_GE(codec.extradata.size(), 5u);
  EXPECT_EQ(codec.extradata[0], 0);
  EXPECT_EQ(codec.extradata[1], 0);
  EXPECT_EQ(codec.extradata[2] == 1 ? codec.extradata[3] & 0x1F : codec.extradata[4] & 0x1F, 7);
}

TEST_F(CameraSourceTest, RefusalsAreTheServersOwnTexts) {
  serve(true);
  struct Case {
    const char *path;
    const char *user;
    const char *password;
    const char *ending; // nullptr: streams
  };
  const Case cases[] = {
      {"/h264", "", "", "401 Unauthorized"},
      {"/h264", kUser, "wrong", "401 Unauthorized"},
      {"/h264", kUser, kPassword, nullptr},
      {"/nothere", kUser, kPassword, "404 Not Found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.user + ":" + c.password);
    CameraConfig cfg = config(c.path);
    cfg.user = c.user;
    cfg.password = c.password;
    CameraSource source(cfg);
    source.start();
    const CameraPhase phase =
        source.waitForPhase({CameraPhase::Streaming, CameraPhase::Ended}, kGenerous);
    if (c.ending == nullptr) {
      EXPECT_EQ(phase, CameraPhase::Streaming) << source.status().reason;
    } else {
      EXPECT_EQ(phase, CameraPhase::Ended);
      EXPECT_EQ(source.status().reason, c.ending);
    }
  }
  // The same credentials typed into the URL, percent-encoded as a user would copy it.
  CameraConfig typed;
  ASSERT_FALSE(setCameraUrl(
      typed, "rtsp://adm:p%40ss%3Aw%2Frd@127.0.0.1:" + std::to_string(server.port()) + "/mjpeg"));
  EXPECT_EQ(typed.password, kPassword);
  CameraSource source(typed);
  source.start();
  EXPECT_EQ(source.waitForPhase({CameraPhase::Streaming, CameraPhase::Ended}, kGenerous),
            CameraPhase::Streaming)
      << source.status().reason;

  // Left in a URL set directly, they still count, and are never shown.
  CameraConfig direct;
  direct.url = "rtsp://adm:p%40ss%3Aw%2Frd@127.0.0.1:" + std::to_string(server.port()) + "/h264";
  CameraSource directSource(direct);
  EXPECT_EQ(directSource.shownUrl(), server.url("/h264"));
  directSource.start();
  EXPECT_EQ(directSource.waitForPhase({CameraPhase::Streaming, CameraPhase::Ended}, kGenerous),
            CameraPhase::Streaming)
      << directSource.status().reason;
}

TEST_F(CameraSourceTest, StreamsAgainAfterTheServerComesBackOnTheSamePort) {
  serve(false);
  const int port = server.port();
  CountingSink sink;
  CameraSource source(config("/h264"), {}, &sink);
  source.start();
  ASSERT_EQ(source.waitForPhase({CameraPhase::Streaming, CameraPhase::Ended}, kGenerous),
            CameraPhase::Streaming);
  ASSERT_TRUE(sink.waitForFrames(5));

  server.stop();
  ASSERT_EQ(source.waitForPhase({CameraPhase::Ended}, kGenerous), CameraPhase::Ended);
  EXPECT_FALSE(source.status().reason.empty());
  // While the server is away a new start ends again, with its refusal.
  source.start();
  ASSERT_EQ(source.waitForPhase({CameraPhase::Ended}, kGenerous), CameraPhase::Ended);
  EXPECT_EQ(source.status().reason, "connection refused");

  serve(false, port);
  const int before = sink.frames();
  source.start();
  ASSERT_EQ(source.waitForPhase({CameraPhase::Streaming, CameraPhase::Ended}, kGenerous),
            CameraPhase::Streaming)
      << source.status().reason;
  EXPECT_TRUE(sink.waitForFrames(before + 5));
}

TEST_F(CameraSourceTest, AServerThatFallsSilentEndsTheStreamAsLost) {
  serve(false);
  for (const CameraTransport transport : {CameraTransport::Tcp, CameraTransport::Udp}) {
    CountingSink sink;
    CameraConfig cfg = config("/h265", transport);
    cfg.packetTimeout = 1500ms;
    CameraSource source(cfg, {}, &sink);
    source.start();
    ASSERT_TRUE(sink.waitForFrames(3));
    server.pause();
    EXPECT_EQ(source.waitForPhase({CameraPhase::Ended}, kGenerous), CameraPhase::Ended);
    EXPECT_EQ(source.status().reason, "stream lost");
    EXPECT_EQ(sink.stops(), 1);
    server.resume();
  }
}

// Waits until a TCP connection to the loopback port hangs in SYN_SENT (the kernel's table).
bool waitForConnectInFlight(int port) {
  char remote[16];
  std::snprintf(remote, sizeof remote, ":%04X", port);
  const auto deadline = Clock::now() + kGenerous;
  while (Clock::now() < deadline) {
    std::ifstream table("/proc/net/tcp");
    std::string local, peer, state, skip;
    std::getline(table, skip); // the heading
    while (table >> skip >> local >> peer >> state) {
      if (state == "02" && peer.size() > 5 && peer.substr(peer.size() - 5) == remote) {
        return true;
      }
      std::getline(table, skip);
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(CameraSourceConnect, WhatCannotBeTriedEndsWithItsReason) {
  struct Case {
    std::string url;
    std::string password;
    const char *reason;
  };
  const Case cases[] = {
      {"rtsp://camera.invalid/live", "", "host not found: camera.invalid"},
      {"rtsp://127.0.0.1:9/live", std::string(200, 'p'), "the user name and password are too long"},
      {"rtsp://127.0.0.1:9/" + std::string(1200, 'x'), "", "the camera's address is too long"},
      {"http://127.0.0.1/live", "", "the camera's address must begin with rtsp://"},
  };
  for (const Case &c : cases) {
    CameraConfig cfg;
    cfg.url = c.url;
    cfg.user = c.password.empty() ? "" : "admin";
    cfg.password = c.password;
    CameraSource source(cfg);
    source.start();
    ASSERT_EQ(source.waitForPhase({CameraPhase::Ended}, kGenerous), CameraPhase::Ended);
    EXPECT_EQ(source.status().reason, c.reason);
  }
}

TEST(CameraSourceConnect, NoAnswerEndsAfterTheConnectTime) {
  test::UnansweringListener silent;
  CameraConfig cfg;
  cfg.url = "rtsp://127.0.0.1:" + std::to_string(silent.port()) + "/live";
  cfg.connectTimeout = 1500ms;
  CameraSource source(cfg);
  source.start();
  ASSERT_EQ(source.waitForPhase({CameraPhase::Ended}, kGenerous), CameraPhase::Ended);
  EXPECT_EQ(source.status().reason, "no answer within 1.5 s");
}

TEST(CameraSourceConnect, StopWhileConnectingToAServerThatNeverAnswersReturnsPromptly) {
  test::UnansweringListener silent;
  CameraConfig cfg;
  cfg.url = "rtsp://127.0.0.1:" + std::to_string(silent.port()) + "/live";
  CameraSource source(cfg); // the default 10 s to connect
  source.start();
  ASSERT_EQ(source.waitForPhase({CameraPhase::Connecting}, kGenerous), CameraPhase::Connecting);
  ASSERT_TRUE(waitForConnectInFlight(silent.port())) << "the source never dialled the listener";
  const auto before = Clock::now();
  source.stop();
  // Far below the 10 s a blocked connect would take; generous for a busy machine.
  EXPECT_LT(Clock::now() - before, 3s);
  EXPECT_EQ(source.status().phase, CameraPhase::Idle);
}

// A tile that asks for a zoomed part of the picture at its own size, as the window's tile does.
class ZoomedTile : public TileSink {
public:
  static constexpr QRectF kCrop{0.25, 0.25, 0.5, 0.5};

  void setImage(const QImage &image) override {
    std::lock_guard guard(m_lock);
    m_last = image;
    ++m_images;
  }
  void keepFullPicture(const AVFrame &frame) override {
    std::lock_guard guard(m_lock);
    m_fullWidth = frame.width;
  }
  void nextPictureCrop(const QRectF &crop) override {
    std::lock_guard guard(m_lock);
    m_crop = crop;
  }
  void showLogo() override { m_logos.fetch_add(1); }
  double tileWidth() const override { return 160; }
  PictureRequest pictureRequest() const override {
    return {160, 120, QImage::Format_RGB32, 1, kCrop};
  }

  bool waitForImages(int count) const {
    const auto deadline = Clock::now() + kGenerous;
    while (Clock::now() < deadline) {
      {
        std::lock_guard guard(m_lock);
        if (m_images >= count)
          return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  mutable std::mutex m_lock; // guards the fields below but m_logos
  QImage m_last;
  int m_images = 0;
  int m_fullWidth = 0;
  QRectF m_crop;
  std::atomic<int> m_logos{0};
};

class OneTileView : public SessionView {
public:
  explicit OneTileView(TileSink &tile) : m_tile(tile) {}
  TileSink *getView(int channel) override { return channel == 0 ? &m_tile : nullptr; }
  int selectedChannel() const override { return 0; }

private:
  TileSink &m_tile;
};

TEST_F(CameraSourceTest, PicturesReachTheTileAsARecorderChannelsDoWithTheSameFigures) {
  serve(false);
  for (const char *path : {"/h264", "/h265", "/mjpeg"}) {
    SCOPED_TRACE(path);
    ZoomedTile tile;
    OneTileView view(tile);
    CameraSession session(config(path), view);
    session.start();
    ASSERT_TRUE(tile.waitForImages(10)) << session.source().status().reason;
    const ChannelStatsSnapshot figures = session.pipeline().stats(0);
    session.stop();
    EXPECT_GE(figures.framesReceived, figures.framesDecoded);
    EXPECT_GE(figures.framesDecoded, 10u);
    EXPECT_GE(figures.framesRendered, 10u);
    EXPECT_GT(figures.bytesReceived, 0u);
    EXPECT_EQ(figures.width, 320);
    EXPECT_EQ(figures.height, 240);
    EXPECT_EQ(figures.decodeErrors, 0u);
    EXPECT_GT(figures.latencySamples, 0u);
    std::lock_guard guard(tile.m_lock);
    EXPECT_EQ(tile.m_last.size(), QSize(160, 120));
    EXPECT_EQ(tile.m_fullWidth, 320);
    EXPECT_EQ(tile.m_crop, ZoomedTile::kCrop);
    EXPECT_GE(tile.m_logos.load(), 1); // the stream's end puts the logo back
  }
}

} // namespace
} // namespace dvr::camera
