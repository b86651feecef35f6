/*
 * Runs the live picture path end to end. Each session test starts an emulator process with chosen
 * stream options, points a PipelineSession at its port, starts the communication thread and polls
 * tiles or channel statistics until enough has arrived. Pictures are then judged by their luma
 * against emu::drawChannelPicture, as a whole or in horizontal bands. One test runs the dvr-cli
 * program instead and reads the picture it saved. The emulator is declared before the session, so
 * the session is destroyed first, while its peer is still running.
 */
#include "media/live_session_owner.h"
#include "media/tile_sink.h"
#include "support/emulator_process.h"
#include "support/pipeline_session.h"
#include "support/session_fixture.h"
#include "synthetic_picture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace dvr::test {
namespace {

// Mean luma difference between a decoded picture and a channel's test picture.
double distanceToChannel(const QImage &picture, int channel) {
  emu::YuvPicture expected;
  // Draws frame 0 of a 60-frame loop whatever moment the picture was taken, and compares without
  // the range conversion that rowsDistance makes. Even the right channel gives a distance above
  // zero, so use the result to rank channels, not against a fixed limit.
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
  // An empty picture would give 0/0, which is NaN, so the caller asserts the size first.
  return total / (rgb.width() * rgb.height());
}

// Mean difference of 8x8 block averages of luma, rows y0..y1-1 of a decoded picture against a
// drawing: compares the drawing, not the sensor grain or the encoder's noise.
double rowsDistance(const QImage &rgb, const emu::YuvPicture &drawing, int y0, int y1) {
  double total = 0;
  int blocks = 0;
  // Only whole blocks count, so up to seven rows at the end of the range go unmeasured. A 36-row
  // band of a 176-pixel-wide picture gives 4 x 22 = 88 blocks and leaves out its last four rows.
  for (int by = y0; by + 8 <= y1; by += 8) {
    for (int bx = 0; bx + 8 <= rgb.width(); bx += 8) {
      // Both are sums over the block's 64 pixels and become means further down. There a decoded
      // mean of 255 turns into 16 + 219 = 235 and a mean of 0 into 16, the scale of the drawing.
      double decoded = 0;
      double drawn = 0;
      for (int y = by; y < by + 8; ++y) {
        const uchar *line = rgb.constScanLine(y);
        for (int x = bx; x < bx + 8; ++x) {
          decoded += 0.299 * line[3 * x] + 0.587 * line[3 * x + 1] + 0.114 * line[3 * x + 2];
          drawn += drawing.y[static_cast<size_t>(y * drawing.width + x)];
        }
      }
      // RGB came out of studio-range Y'CbCr: bring its luma back to 16..235.
      total += std::abs(16 + decoded / 64 * 219.0 / 255.0 - drawn / 64);
      ++blocks;
    }
  }
  // A range without a whole block returns 0, which reads as a perfect match, so bands must be at
  // least eight rows high.
  return blocks > 0 ? total / blocks : 0;
}

// Mean luma difference to the channel's test picture in each of `bands` horizontal bands, against
// the frame of the emulator's loop (`loopFrames` long) that the picture matches best: a slice
// that never reached the decoder shows as a band far off the drawing.
std::vector<double> bandDistances(const QImage &picture, int channel, int loopFrames, int bands) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  emu::YuvPicture best;
  // Larger than any possible luma difference, so the first drawing is always taken. With
  // loopFrames below 1, best would stay empty, and the bands need it filled.
  double bestDistance = 1e9;
  for (int frame = 0; frame < loopFrames; ++frame) {
    emu::YuvPicture drawing;
    emu::drawChannelPicture(drawing, rgb.width(), rgb.height(), channel, frame, loopFrames,
                            emu::PtzView{});
    // The whole picture chooses the frame. A damaged band is then measured against the frame that
    // the rest fits, not against the one that flatters it.
    const double d = rowsDistance(rgb, drawing, 0, rgb.height());
    if (d < bestDistance) {
      bestDistance = d;
      best = std::move(drawing);
    }
  }
  std::vector<double> out;
  for (int b = 0; b < bands; ++b) {
    out.push_back(
        rowsDistance(rgb, best, rgb.height() * b / bands, rgb.height() * (b + 1) / bands));
  }
  return out;
}

// The suite's QGuiApplication (for the labels' fonts) comes from support/gui_environment.cpp.
class PipelineWithEmulator : public ::testing::Test {};

TEST_F(PipelineWithEmulator, SixteenChannelsDecodeAndEachShowsItsOwnPicture) {
  EmulatorProcess emulator(
      {"--channels", "16", "--width", "176", "--height", "144", "--fps", "15", "--gop", "15"});
  PipelineSession s;
  // A label drawn into the picture would count as a difference from the channel's drawing.
  s.media.setBurnLabels(false);
  s.session.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.recorder().startTcpCommThread();
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto &t : s.view.tiles)
          if (t.images() < 3)
            return false;
        return true;
      },
      30s));
  for (int ch = 0; ch < 16; ++ch) {
    const QImage picture = s.view.tiles[static_cast<size_t>(ch)].image();
    ASSERT_EQ(picture.size(), QSize(176, 144)) << ch;
    // Looks for the nearest of all sixteen drawings, so a picture routed to the wrong tile is
    // reported with the channel it really resembles.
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

// The name becomes the test's suffix, so it must be unique and made of characters GoogleTest
// accepts. The options are appended to the common arguments.
struct StreamFormCase {
  std::string name;
  std::vector<std::string> options;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StreamFormCase.
void PrintTo(const StreamFormCase &c, std::ostream *os) { *os << c.name; }

class PipelineWithStreamForms : public ::testing::TestWithParam<StreamFormCase> {};

// Whatever way the recorder packetises its pictures, every tile shows the whole picture: each
// band of it close to the emulator's drawing of that channel, and no decode errors.
TEST_P(PipelineWithStreamForms, TilesShowWholePictures) {
  std::vector<std::string> args{"--channels", "2",     "--width",   "176",   "--height",
                                "144",        "--fps", "15",        "--gop", "15",
                                "--mtu",      "300",   "--bitrate", "300"};
  // Appended last, so a case can repeat a common option: FourSlicesInSmallPackets passes --mtu 300
  // and then --mtu 100.
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  EmulatorProcess emulator(args);
  PipelineSession s;
  s.media.setBurnLabels(false);
  s.session.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.recorder().startTcpCommThread();
  ASSERT_TRUE(waitUntil(
      [&] { return s.view.tiles[0].images() >= 5 && s.view.tiles[1].images() >= 5; }, 30s));
  for (int ch = 0; ch < 2; ++ch) {
    const QImage picture = s.view.tiles[static_cast<size_t>(ch)].image();
    ASSERT_EQ(picture.size(), QSize(176, 144)) << ch;
    // Four bands of a 144-row picture are rows 0-35, 36-71, 72-107 and 108-143.
    const std::vector<double> bands = bandDistances(picture, ch, 30, 4);
    for (size_t b = 0; b < bands.size(); ++b) {
      EXPECT_LT(bands[b], 4.0) << "tile " << ch + 1 << " band " << b;
    }
    // The picture check sees only the latest image; the counters also cover the frames before it.
    const ChannelStatsSnapshot stats = s.media.stats(ch);
    EXPECT_EQ(stats.decodeErrors, 0u) << ch;
    EXPECT_EQ(stats.droppedMalformed, 0u) << ch;
    EXPECT_GE(stats.framesDecoded, 5u) << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, PipelineWithStreamForms,
    ::testing::Values(
        StreamFormCase{"RecorderForm", {}}, StreamFormCase{"FourSlices", {"--slices", "4"}},
        StreamFormCase{"FourSlicesInSmallPackets", {"--slices", "4", "--mtu", "100"}},
        StreamFormCase{"StapA", {"--stap-a"}}, StreamFormCase{"DelimiterAndSei", {"--aud"}},
        StreamFormCase{"RtpHeaderExtension", {"--rtp-extension"}},
        StreamFormCase{"AllTogether", {"--slices", "3", "--stap-a", "--aud", "--rtp-extension"}}),
    [](const auto &info) { return info.param.name; });

// The same through dvr-cli snapshot: the saved picture is a whole one.
TEST(SnapshotWithStreamForms, SavesAWholePictureOfAStreamInEveryForm) {
  EmulatorProcess emulator({"--channels", "3", "--width", "176", "--height", "144", "--fps", "15",
                            "--gop", "15", "--mtu", "200", "--bitrate", "300", "--slices", "3",
                            "--stap-a", "--aud", "--rtp-extension"});
  const std::string out = ::testing::TempDir() + "/snapshot_stream_forms.png";
  // The output is discarded, so only the exit status tells whether the command worked.
  const std::string command = std::string(DVR_CLI_PATH) +
                              " snapshot 127.0.0.1:" + std::to_string(emulator.port()) +
                              " --channel 3 --out " + out + " --timeout 20 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const QImage picture(QString::fromStdString(out));
  ASSERT_EQ(picture.size(), QSize(176, 144));
  // The command line counts channels from 1 and the drawing from 0, so --channel 3 is compared
  // with channel 2.
  const std::vector<double> bands = bandDistances(picture, 2, 30, 4);
  for (size_t b = 0; b < bands.size(); ++b) {
    EXPECT_LT(bands[b], 4.0) << "band " << b;
  }
  std::remove(out.c_str());
}

TEST_F(PipelineWithEmulator, PacketLossRecoversAtTheNextKeyFrame) {
  EmulatorProcess emulator({"--channels", "1", "--width", "176", "--height", "144", "--fps", "30",
                            "--gop", "10", "--drop-rate", "0.03"});
  PipelineSession s;
  s.session.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.recorder().startTcpCommThread();
  ASSERT_TRUE(waitUntil([&] { return s.media.stats(0).droppedGap >= 3; }, 20s));
  // Counted only after three gap drops. Twenty more frames are two groups of ten, so decoding must
  // get past a key frame, not just finish the current group.
  const uint64_t decodedBefore = s.media.stats(0).framesDecoded;
  ASSERT_TRUE(waitUntil([&] { return s.media.stats(0).framesDecoded >= decodedBefore + 20; }, 10s))
      << "decoding goes on after the gaps";
}

TEST_F(PipelineWithEmulator, ChannelWithoutVideoGetsTheLogoBack) {
  // Atomic because the pipeline may read it from another thread while the test moves it. It is
  // captured by reference and must outlive the session, hence its place above it.
  std::atomic<int64_t> now{1'700'000'000};
  LiveMediaPipeline::Clocks clocks;
  clocks.wallSeconds = [&] { return now.load(); };
  EmulatorProcess emulator({"--channels", "2", "--width", "176", "--height", "144"});
  PipelineSession s(clocks);
  s.session.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.recorder().startTcpCommThread();
  ASSERT_TRUE(waitUntil([&] { return s.view.tiles[1].images() > 0; }, 20s));
  s.session.recorder().liveTransfer(1, 0);
  // Lets pictures already on their way arrive before the clock jumps; one landing later would
  // count as fresh video. The fake clock stands still meanwhile, so no logo is due yet.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(s.view.tiles[1].logo());
  // Just over the 30 seconds of silence that bring the logo back. Channel 0 sees the same jump,
  // but its pictures keep coming.
  now += 31;
  EXPECT_TRUE(waitUntil([&] { return s.view.tiles[1].logo(); }, 20s));
  EXPECT_FALSE(s.view.tiles[0].logo()) << "channel 1 still streams";
}

} // namespace
} // namespace dvr::test
