#include "media/live_session_owner.h"
#include "media/tile_sink.h"
#include "support/emulator_process.h"
#include "support/session_fixture.h"
#include "synthetic_picture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cmath>

namespace dvr::test {
namespace {

// Keeps the latest picture a channel was given and whether the logo came back.
class LatestTile : public TileSink {
public:
  void setImage(const QImage &image) override {
    std::lock_guard guard(m_lock);
    m_image = image.copy();
    ++m_images;
    m_logo = false;
  }
  void showLogo() override {
    std::lock_guard guard(m_lock);
    m_logo = true;
  }
  double tileWidth() const override { return 0; }
  QImage image() const {
    std::lock_guard guard(m_lock);
    return m_image;
  }
  int images() const {
    std::lock_guard guard(m_lock);
    return m_images;
  }
  bool logo() const {
    std::lock_guard guard(m_lock);
    return m_logo;
  }

private:
  mutable std::mutex m_lock;
  QImage m_image;
  int m_images = 0;
  bool m_logo = false;
};

class TiledView : public RecordingView {
public:
  TileSink *getView(int channel) override { return &tiles[static_cast<size_t>(channel)]; }
  std::array<LatestTile, 16> tiles;
};

// Mean luma difference between a decoded picture and a channel's test picture.
double distanceToChannel(const QImage &picture, int channel) {
  emu::YuvPicture expected;
  emu::drawChannelPicture(expected, picture.width(), picture.height(), channel, 0, 60,
                          emu::PtzView{});
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  double total = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar *line = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      const double luma = 0.299 * line[3 * x] + 0.587 * line[3 * x + 1] + 0.114 * line[3 * x + 2];
      total += std::abs(luma - expected.y[static_cast<size_t>(y * expected.width + x)]);
    }
  }
  return total / (rgb.width() * rgb.height());
}

struct PipelineSession {
  TiledView view;
  LiveSessionOwner owner;
  LiveSession &session;
  LiveMediaPipeline &media;

  explicit PipelineSession(LiveMediaPipeline::Clocks clocks = {})
      : owner(view, std::move(clocks)), session(owner.session()), media(owner.pipeline()) {}
};

// The suite's QGuiApplication (for the labels' fonts) comes from support/gui_environment.cpp.
class PipelineWithEmulator : public ::testing::Test {};

TEST_F(PipelineWithEmulator, SixteenChannelsDecodeAndEachShowsItsOwnPicture) {
  EmulatorProcess emulator({"--channels", "16", "--width", "176", "--height", "144", "--fps",
                            "15", "--gop", "15"});
  PipelineSession s;
  s.media.setBurnLabels(false);
  s.session.setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.startTcpCommThread();
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto &t : s.view.tiles)
          if (t.images() < 3) return false;
        return true;
      },
      30s));
  for (int ch = 0; ch < 16; ++ch) {
    const QImage picture = s.view.tiles[static_cast<size_t>(ch)].image();
    ASSERT_EQ(picture.size(), QSize(176, 144)) << ch;
    int closest = -1;
    double best = 1e9;
    for (int candidate = 0; candidate < 16; ++candidate) {
      const double d = distanceToChannel(picture, candidate);
      if (d < best) {
        best = d;
        closest = candidate;
      }
    }
    EXPECT_EQ(closest, ch) << "tile " << ch + 1 << " shows channel " << closest + 1;
    const ChannelStatsSnapshot stats = s.media.stats(ch);
    EXPECT_EQ(stats.width, 176);
    EXPECT_GE(stats.framesDecoded, 3u);
  }
}

TEST_F(PipelineWithEmulator, PacketLossRecoversAtTheNextKeyFrame) {
  EmulatorProcess emulator({"--channels", "1", "--width", "176", "--height", "144", "--fps", "30",
                            "--gop", "10", "--drop-rate", "0.03"});
  PipelineSession s;
  s.session.setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.startTcpCommThread();
  ASSERT_TRUE(waitUntil([&] { return s.media.stats(0).droppedGap >= 3; }, 20s));
  const uint64_t decodedBefore = s.media.stats(0).framesDecoded;
  ASSERT_TRUE(waitUntil([&] { return s.media.stats(0).framesDecoded >= decodedBefore + 20; }, 10s))
      << "decoding goes on after the gaps";
}

TEST_F(PipelineWithEmulator, ChannelWithoutVideoGetsTheLogoBack) {
  std::atomic<int64_t> now{1'700'000'000};
  LiveMediaPipeline::Clocks clocks;
  clocks.wallSeconds = [&] { return now.load(); };
  EmulatorProcess emulator({"--channels", "2", "--width", "176", "--height", "144"});
  PipelineSession s(clocks);
  s.session.setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.startTcpCommThread();
  ASSERT_TRUE(waitUntil([&] { return s.view.tiles[1].images() > 0; }, 20s));
  s.session.liveTransfer(1, 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(s.view.tiles[1].logo());
  now += 31;
  EXPECT_TRUE(waitUntil([&] { return s.view.tiles[1].logo(); }, 5s));
  EXPECT_FALSE(s.view.tiles[0].logo()) << "channel 1 still streams";
}

} // namespace
} // namespace dvr::test
