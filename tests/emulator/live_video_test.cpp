// Live video: what one channel streams is RFC 6184 H.264 that decodes to pictures of the chosen
// size showing that channel, sent only while its video is switched on, with sender reports.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "emulator_fixture.h"
#include "rtp_reassembly.h"
#include "synthetic_picture.h"

using namespace emutest;

namespace {

class LiveVideo : public EmulatorTest {};

// Mean absolute difference of 8x8 block averages: compares the drawing, not the sensor grain.
double blockDiff(const Bytes &a, const Bytes &b, int width, int height) {
  double sum = 0;
  int blocks = 0;
  for (int by = 0; by + 8 <= height; by += 8) {
    for (int bx = 0; bx + 8 <= width; bx += 8) {
      int sa = 0, sb = 0;
      for (int y = by; y < by + 8; ++y) {
        for (int x = bx; x < bx + 8; ++x) {
          sa += a[static_cast<size_t>(y * width + x)];
          sb += b[static_cast<size_t>(y * width + x)];
        }
      }
      sum += std::abs(sa - sb) / 64.0;
      ++blocks;
    }
  }
  return sum / blocks;
}


} // namespace

TEST_F(LiveVideo, ChannelStreamDecodesToPicturesOfThatChannel) {
  auto o = smallOptions();
  o.mtu = 300; // small enough that every IDR picture needs FU-A fragments
  startEmulator(o);
  const int channel = 2;
  auto c = client(channel);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->liveTransfer(true).ok);
  c->readMedia(1.2);
  const auto packets = videoPackets(c->media);
  ASSERT_GT(packets.size(), 30u);

  // Sequence numbers run without gaps; the first picture is an IDR led by SPS and PPS sent as
  // single NAL unit packets; each timestamp's last packet carries the marker.
  bool sawFuA = false;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(static_cast<uint16_t>(packets[i - 1].seq + 1), packets[i].seq);
      if (packets[i].timestamp != packets[i - 1].timestamp) {
        EXPECT_TRUE(packets[i - 1].marker) << "packet " << i - 1;
      } else {
        EXPECT_FALSE(packets[i - 1].marker) << "packet " << i - 1;
      }
    }
    const uint8_t type = packets[i].payload[0] & 0x1f;
    EXPECT_TRUE(type == 1 || type == 5 || type == 7 || type == 8 || type == 28) << int(type);
    EXPECT_LE(packets[i].payload.size(), 300u);
    if (type == 28) {
      sawFuA = true;
    }
    const bool idrStart = type == 5 || (type == 28 && (packets[i].payload[1] & 0x9f) == 0x85);
    if (idrStart) {
      ASSERT_GE(i, 2u);
      EXPECT_EQ(packets[i - 2].payload[0] & 0x1f, 7) << "SPS before the IDR picture";
      EXPECT_EQ(packets[i - 1].payload[0] & 0x1f, 8) << "PPS before the IDR picture";
    }
  }
  EXPECT_TRUE(sawFuA);
  EXPECT_EQ(packets.front().payload[0] & 0x1f, 7);

  Decoder decoder;
  std::vector<DecodedPicture> pictures;
  for (auto &f : reassembleFrames(packets)) {
    for (auto &p : decoder.decode(std::move(f))) pictures.push_back(std::move(p));
  }
  EXPECT_EQ(decoder.errors, 0);
  ASSERT_GT(pictures.size(), 25u);
  for (const auto &p : pictures) {
    EXPECT_EQ(p.width, 176);
    EXPECT_EQ(p.height, 144);
  }
  // The first picture looks like this channel's test picture, not like another channel's.
  emu::YuvPicture mine, other;
  const int loopFrames = 30;
  emu::drawChannelPicture(mine, 176, 144, channel, 0, loopFrames, {});
  emu::drawChannelPicture(other, 176, 144, channel + 1, 0, loopFrames, {});
  const double dMine = blockDiff(pictures.front().luma, mine.y, 176, 144);
  const double dOther = blockDiff(pictures.front().luma, other.y, 176, 144);
  EXPECT_LT(dMine, 3.0);
  EXPECT_GT(dOther, dMine * 3) << dMine << " " << dOther;
}

TEST_F(LiveVideo, VideoFlowsOnlyWhileSwitchedOn) {
  startEmulator();
  auto c = client(1);
  ASSERT_TRUE(c->handshake());
  c->readMedia(0.5);
  EXPECT_TRUE(videoPackets(c->media).empty()) << "no video before LIVETRANSFER on";
  ASSERT_TRUE(c->liveTransfer(true).ok);
  c->readMedia(0.5);
  EXPECT_GT(videoPackets(c->media).size(), 10u);
  ASSERT_TRUE(c->liveTransfer(false).ok);
  c->media.clear();
  c->readMedia(0.5);
  EXPECT_TRUE(videoPackets(c->media).empty()) << "no video after LIVETRANSFER off";
}

TEST_F(LiveVideo, SenderReportsCarryTheRecorderClockOncePerSecond) {
  startEmulator();
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  c->readMedia(2.2);
  std::vector<Interleaved> reports;
  for (const auto &it : c->media) {
    if (it.channel == 1) reports.push_back(it);
  }
  ASSERT_GE(reports.size(), 2u);
  ASSERT_LE(reports.size(), 4u);
  for (const auto &r : reports) {
    ASSERT_EQ(r.payload.size(), 28u);
    EXPECT_EQ(r.payload[1], 200);
    EXPECT_NEAR(senderReportTime(r.payload), static_cast<double>(std::time(nullptr)), 3.0);
  }
}

TEST_F(LiveVideo, DropRateLeavesSequenceGaps) {
  auto o = smallOptions();
  o.dropRate = 0.3;
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->liveTransfer(true).ok);
  c->readMedia(0.7);
  const auto packets = videoPackets(c->media);
  ASSERT_GT(packets.size(), 5u);
  int gaps = 0;
  for (size_t i = 1; i < packets.size(); ++i) {
    gaps += static_cast<uint16_t>(packets[i].seq - packets[i - 1].seq) != 1;
  }
  EXPECT_GT(gaps, 0);
}

TEST_F(LiveVideo, PtzPansThePicture) {
  startEmulator();
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->command(0x25, {4, 1, 0, 0}).ok); // right
  ASSERT_TRUE(c->liveTransfer(true).ok);
  c->readMedia(0.8);
  ASSERT_TRUE(c->command(0x25, {0, 1, 0, 0}).ok); // stop
  c->readMedia(0.3);
  Decoder decoder;
  std::vector<DecodedPicture> pictures;
  for (auto &f : reassembleFrames(videoPackets(c->media))) {
    for (auto &p : decoder.decode(std::move(f))) pictures.push_back(std::move(p));
  }
  ASSERT_GT(pictures.size(), 20u);
  // The panned picture is no longer the home view of the same loop position.
  emu::YuvPicture home;
  emu::drawChannelPicture(home, 176, 144, 0, static_cast<int>((pictures.size() - 1) % 30), 30, {});
  EXPECT_GT(blockDiff(pictures.back().luma, home.y, 176, 144), 8.0);
}
