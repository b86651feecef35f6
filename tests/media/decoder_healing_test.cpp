// Decoder self-healing in both picture paths that decode: the live one (a decoder thread per
// channel) and the playback one (one render thread for all channels). A run of frames the decoder
// refuses reopens the channel's decoder once, the frames until the next key frame are dropped at
// the gate, and the picture comes back with the next IDR picture.
#include "media/h264_test_encoder.h"
#include "media/live_media_pipeline.h"
#include "media/rtp_test_packets.h"
#include "media/test_view.h"
#include "playback_core/playback_media_pipeline.h"
#include "playback_core/transport.h"
#include "protocol/dvr_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dvr {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

// One picture path with one channel, driven the way its session drives it.
class PathUnderTest {
public:
  virtual ~PathUnderTest() = default;
  virtual void collect(const Bytes &packet) = 0;
  virtual ChannelStatsSnapshot stats() const = 0;
  test::TestView view;
  std::atomic<int32_t> lastErrno{0};
};

class LivePath : public PathUnderTest {
public:
  LivePath() {
    m_pipeline.resetSession();
    m_pipeline.startDecoderThreads(1);
    m_pipeline.startRenderThread(1);
    m_pipeline.beginReceive();
  }
  ~LivePath() override {
    m_pipeline.stopRenderThread();
    m_pipeline.stopDecoderThreads();
  }
  void collect(const Bytes &p) override {
    m_pipeline.collectRtpPacket(0, p.data(), static_cast<int>(p.size()));
  }
  ChannelStatsSnapshot stats() const override { return m_pipeline.stats(0); }

private:
  LiveMediaPipeline m_pipeline{view, lastErrno};
};

class PlaybackPath : public PathUnderTest {
public:
  PlaybackPath() {
    m_pipeline.resetSession();
    m_pipeline.transportChanged(transport::kPlayX1);
    m_pipeline.startRenderThread(1);
    m_pipeline.beginReceive();
  }
  ~PlaybackPath() override { m_pipeline.stopRenderThread(); }
  void collect(const Bytes &p) override {
    m_pipeline.collectRtpPacket(0, p.data(), static_cast<int>(p.size()));
  }
  ChannelStatsSnapshot stats() const override { return m_pipeline.stats(0); }

private:
  PlaybackMediaPipeline m_pipeline{view, lastErrno};
};

struct PathCase {
  std::string name;
  std::function<std::unique_ptr<PathUnderTest>()> make;
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

// Slices that reference a picture parameter set the stream never sent: libavcodec refuses them.
Bytes refusedFrame(uint8_t tag) {
  // first_mb_in_slice 0, slice_type 5 (P), pic_parameter_set_id 5, then filler.
  Bytes f{0, 0, 0, 1, 0x41, 0x98, 0xD0};
  for (int i = 0; i < 200; ++i) {
    f.push_back(static_cast<uint8_t>((tag + i * 37) | 1));
  }
  return f;
}

class DecoderHealing : public ::testing::TestWithParam<PathCase> {};

TEST_P(DecoderHealing, RunOfRefusedFramesReopensTheDecoderAndThePictureReturnsAtTheNextIdr) {
  std::mutex linesLock;
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &l) {
    std::lock_guard guard(linesLock);
    lines.push_back(l);
  });
  const std::unique_ptr<PathUnderTest> path = GetParam().make();
  test::TestTile &tile = path->view.tiles[0];
  test::H264TestEncoder encoder(176, 144); // IDR every 10 pictures
  test::RtpPacketizer packetizer(1);
  uint32_t timestamp = 0;
  auto send = [&](const Bytes &accessUnit) {
    for (const Bytes &p : packetizer.packetize(accessUnit, timestamp)) {
      path->collect(p);
    }
    timestamp += 3000;
  };
  auto sendAndShow = [&] {
    const int before = tile.images();
    send(encoder.encode(145, 54, 34));
    ASSERT_TRUE(tile.waitFor([&](int images, int) { return images > before; }));
  };
  for (int i = 0; i < 3; ++i) {
    sendAndShow();
  }
  const int shown = tile.images();
  // Twelve refused frames: the tenth reopens the decoder, the two after it wait at the gate.
  for (int i = 0; i < 12; ++i) {
    send(refusedFrame(static_cast<uint8_t>(i)));
  }
  // Pictures 4 to 10 of the group are P pictures: the reopened decoder does not get them.
  for (int i = 3; i < 10; ++i) {
    send(encoder.encode(145, 54, 34));
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (path->stats().droppedGate < 9 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(path->stats().decodeErrors, 10u);
  EXPECT_EQ(path->stats().decoderResets, 1u);
  EXPECT_EQ(path->stats().droppedGate, 9u);
  EXPECT_EQ(tile.images(), shown);
  sendAndShow(); // the next group's IDR picture
  sendAndShow();
  EXPECT_EQ(path->stats().framesDecoded, 5u);
  setLogSink(previous);
  std::lock_guard guard(linesLock);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string &l) {
                            return l.find("thx_index:0, 10 decode failures in a row, decoder "
                                          "reopened; waiting for a key frame") != std::string::npos;
                          }),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DecoderHealing,
    ::testing::Values(PathCase{"Live", [] { return std::make_unique<LivePath>(); }},
                      PathCase{"Playback", [] { return std::make_unique<PlaybackPath>(); }}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace dvr
