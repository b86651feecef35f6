#include "media/h264_test_encoder.h"
#include "media/live_media_pipeline.h"
#include "media/rtp_test_packets.h"
#include "media/test_view.h"
#include "protocol/dvr_log.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace dvr {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

constexpr int64_t kStartTime = 1700000000;

// Y'CbCr of the solid colours the channels stream, and what they look like in RGB.
struct Colour {
  uint8_t y, cb, cr;
  QColor rgb;
};
const Colour kRed{81, 90, 240, QColor(255, 0, 0)};
const Colour kBlue{41, 240, 110, QColor(0, 0, 255)};
const Colour kGreen{145, 54, 34, QColor(0, 255, 0)};

bool near(const QColor &a, const QColor &b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

int countExact(const QImage &image, const QRect &area, const QColor &colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
    for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
      n += image.pixelColor(x, y) == colour ? 1 : 0;
    }
  }
  return n;
}

// One channel's stream: a real encoder and the RTP packetiser behind it.
struct Stream {
  Stream(int w, int h, Colour c, uint16_t firstSeq = 1, int maxPayload = 1400, int slices = 1,
         const char *preset = "ultrafast")
      : encoder(w, h, 10, slices, preset), packetizer(firstSeq, maxPayload), colour(c) {}
  test::H264TestEncoder encoder;
  test::RtpPacketizer packetizer;
  Colour colour;
  uint32_t timestamp = 0;
};

class LivePipelineTest : public ::testing::Test {
protected:
  LivePipelineTest() : pipeline(view, lastErrno, {[this] { return wallClock.load(); }, {}}) {
    pipeline.resetSession();
  }
  ~LivePipelineTest() override {
    pipeline.stopRenderThread();
    pipeline.stopDecoderThreads();
  }
  void start(int count) {
    pipeline.startDecoderThreads(count);
    pipeline.startRenderThread(count);
    pipeline.beginReceive();
  }
  // Sends the stream's next picture on the channel.
  void send(int ch, Stream &s) {
    const Bytes au = s.encoder.encode(s.colour.y, s.colour.cb, s.colour.cr);
    ASSERT_FALSE(au.empty());
    for (const Bytes &p : s.packetizer.packetize(au, s.timestamp)) {
      pipeline.collectRtpPacket(ch, p.data(), static_cast<int>(p.size()));
    }
    s.timestamp += 3000;
  }
  // Sends one picture and waits until the tile has shown it.
  void sendAndShow(int ch, Stream &s) {
    test::TestTile &tile = view.tiles[static_cast<size_t>(ch)];
    const int before = tile.images();
    send(ch, s);
    ASSERT_TRUE(tile.waitFor([&](int images, int) { return images > before; }))
        << "channel " << ch << " showed no picture";
  }

  test::TestView view;
  std::atomic<int32_t> lastErrno{0};
  std::atomic<int64_t> wallClock{kStartTime};
  LiveMediaPipeline pipeline;
};

TEST_F(LivePipelineTest, EachChannelShowsItsOwnPictureWithItsLabel) {
  ASSERT_TRUE(test::H264TestEncoder(64, 64).ok()) << "libx264 encoder missing";
  start(3);
  view.selected.store(0);
  view.tiles[0].setTileWidth(160); // picture twice as wide: label size 28
  Stream red(320, 240, kRed, 100);
  Stream blue(176, 144, kBlue, 65530); // wraps its sequence numbers on the way
  Stream green(176, 144, kGreen, 7);
  for (int i = 0; i < 12; ++i) {
    sendAndShow(0, red);
    sendAndShow(1, blue);
    sendAndShow(2, green);
  }

  const QImage a = view.tiles[0].lastImage();
  const QImage b = view.tiles[1].lastImage();
  const QImage c = view.tiles[2].lastImage();
  ASSERT_EQ(a.size(), QSize(320, 240));
  ASSERT_EQ(b.size(), QSize(176, 144));
  EXPECT_TRUE(near(a.pixelColor(40, 200), kRed.rgb)) << a.pixelColor(40, 200).name().toStdString();
  EXPECT_TRUE(near(b.pixelColor(30, 120), kBlue.rgb)) << b.pixelColor(30, 120).name().toStdString();
  EXPECT_TRUE(near(c.pixelColor(30, 120), kGreen.rgb))
      << c.pixelColor(30, 120).name().toStdString();

  // Selected channel 0: yellow label of size 28; the others white at size 14.
  const QColor yellow(255, 255, 0);
  const QColor white(255, 255, 255);
  EXPECT_GT(countExact(a, QRect(0, 0, 150, 40), yellow), 30);
  EXPECT_EQ(countExact(a, QRect(0, 40, 320, 200), yellow), 0); // the label stays in its corner
  EXPECT_EQ(countExact(b, QRect(0, 0, 176, 144), yellow), 0);
  EXPECT_GT(countExact(b, QRect(0, 0, 80, 22), white), 10);
  EXPECT_EQ(countExact(b, QRect(0, 22, 176, 122), white), 0);

  for (int ch = 0; ch < 3; ++ch) {
    const ChannelStatsSnapshot s = pipeline.stats(ch);
    EXPECT_EQ(s.framesReceived, 12u) << ch;
    EXPECT_EQ(s.framesDecoded, 12u) << ch;
    EXPECT_EQ(s.framesRendered, 12u) << ch;
    EXPECT_EQ(s.droppedGap + s.droppedOverflow + s.droppedGate + s.droppedTooLong, 0u) << ch;
    EXPECT_EQ(s.latencySamples, 12u) << ch;
    EXPECT_GT(s.latencyMedianMs, 0.0) << ch;
    EXPECT_GE(s.latencyP99Ms, s.latencyMedianMs) << ch;
    EXPECT_EQ(pipeline.lastFrameTime(ch), kStartTime) << ch;
  }
  EXPECT_EQ(pipeline.stats(0).width, 320);
  EXPECT_EQ(pipeline.stats(0).height, 240);
}

// Mean difference per colour component, and the share of components within 12.
std::pair<double, double> difference(const QImage &a, const QImage &b) {
  long long sum = 0;
  long long close = 0;
  long long n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      for (int e : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q))}) {
        sum += e;
        close += e <= 12 ? 1 : 0;
        ++n;
      }
    }
  }
  return {double(sum) / double(n), double(close) / double(n)};
}

TEST_F(LivePipelineTest, PicturesComeAtTheTileSizeAndMatchAReferenceScalingAlsoAfterAResize) {
  pipeline.setBurnLabels(false);
  start(2);
  // Both channels carry the same pictures. Channel 0's tile takes them at their own size: the
  // decoded picture, the reference's source. Channel 1's tile is a window's tile of some size.
  const QSize sizes[] = {{100, 80},  // smaller than the 176x144 picture
                         {300, 200}, // larger
                         {44, 36},   // a quarter: halved twice on the way
                         {176, 144}};
  view.tiles[1].setRequest({sizes[0].width(), sizes[0].height(), QImage::Format_RGB32, 1});
  Stream zero(176, 144, kBlue, 1);
  Stream one(176, 144, kBlue, 500);
  const Bytes au = zero.encoder.encodePattern();
  ASSERT_FALSE(au.empty());
  for (auto [ch, stream] : {std::pair{0, &zero}, std::pair{1, &one}}) {
    for (const Bytes &p : stream->packetizer.packetize(au, 0)) {
      pipeline.collectRtpPacket(ch, p.data(), static_cast<int>(p.size()));
    }
  }
  ASSERT_TRUE(view.tiles[0].waitFor([](int images, int) { return images == 1; }));
  ASSERT_TRUE(view.tiles[1].waitFor([](int images, int) { return images == 1; }));
  const QImage decoded = view.tiles[0].lastImage();
  ASSERT_EQ(decoded.size(), QSize(176, 144));

  for (size_t i = 0; i < std::size(sizes); ++i) {
    const QSize size = sizes[i];
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    if (i > 0) {
      // The window is resized while the channel sends nothing new: the still picture follows.
      const int before = view.tiles[1].images();
      view.tiles[1].setRequest({size.width(), size.height(), QImage::Format_RGB32, 1});
      ASSERT_TRUE(view.tiles[1].waitFor([&](int images, int) { return images > before; }));
    }
    const QImage shown = view.tiles[1].lastImage();
    ASSERT_EQ(shown.size(), size);
    EXPECT_EQ(shown.format(), QImage::Format_RGB32);
    const QImage reference = decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [mean, within] = difference(shown, reference);
    EXPECT_LT(mean, 4.0);
    EXPECT_GT(within, 0.92);
  }
  // Redraws are not new pictures.
  EXPECT_EQ(pipeline.stats(1).framesRendered, 1u);
}

// A picture path whose frames all arrive `lagMs` late: its receive clock runs behind the
// decoders' steady clock, as when the decoders have fallen that far behind the socket.
class LatePipelineTest : public ::testing::Test {
protected:
  static constexpr int64_t kLagMs = 300;
  LatePipelineTest()
      : pipeline(view, lastErrno, {{}, [] {
                                     return std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count() -
                                            kLagMs * 1'000'000;
                                   }}) {
    pipeline.resetSession();
  }
  ~LatePipelineTest() override {
    pipeline.stopRenderThread();
    pipeline.stopDecoderThreads();
  }
  test::TestView view;
  std::atomic<int32_t> lastErrno{0};
  LiveMediaPipeline pipeline;
};

TEST_F(LatePipelineTest, DecoderThatFellBehindSkipsToTheKeyFramesAndCountsIt) {
  // Twenty frames wait in the buffer before the decoder starts: it is as far behind as can be.
  pipeline.beginReceive();
  Stream s(176, 144, kBlue, 1); // an IDR every 10 pictures
  for (int i = 0; i < 20; ++i) {
    const Bytes au = s.encoder.encode(s.colour.y, s.colour.cb, s.colour.cr);
    for (const Bytes &p : s.packetizer.packetize(au, s.timestamp)) {
      pipeline.collectRtpPacket(0, p.data(), static_cast<int>(p.size()));
    }
    s.timestamp += 3000;
  }
  pipeline.startDecoderThreads(1);
  pipeline.startRenderThread(1);
  ASSERT_TRUE(view.tiles[0].waitFor([](int images, int) { return images == 2; }));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (pipeline.stats(0).framesSkipped < 18 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  const ChannelStatsSnapshot st = pipeline.stats(0);
  EXPECT_EQ(st.framesReceived, 20u);
  EXPECT_EQ(st.framesDecoded, 2u) << "only the two key frames";
  EXPECT_EQ(st.framesSkipped, 18u);
  EXPECT_EQ(st.framesRendered, 2u);
  EXPECT_GE(st.latencyMedianMs, double(kLagMs));
}

TEST_F(LivePipelineTest, StreamThatChangesResolutionKeepsDecoding) {
  start(1);
  Stream small(176, 144, kBlue, 1);
  for (int i = 0; i < 3; ++i) {
    sendAndShow(0, small);
  }
  EXPECT_EQ(view.tiles[0].lastImage().size(), QSize(176, 144));
  // The camera switches to a bigger picture: a new IDR with a new SPS, the sequence goes on.
  Stream large(352, 288, kRed, small.packetizer.nextSeq());
  large.timestamp = small.timestamp;
  for (int i = 0; i < 3; ++i) {
    sendAndShow(0, large);
    EXPECT_EQ(view.tiles[0].lastImage().size(), QSize(352, 288));
  }
  EXPECT_TRUE(near(view.tiles[0].lastImage().pixelColor(40, 250), kRed.rgb));
  Stream back(176, 144, kGreen, large.packetizer.nextSeq());
  back.timestamp = large.timestamp;
  sendAndShow(0, back);
  EXPECT_EQ(view.tiles[0].lastImage().size(), QSize(176, 144));
  EXPECT_EQ(pipeline.stats(0).framesDecoded, 7u);
  EXPECT_EQ(pipeline.stats(0).width, 176);
}

struct SlicedCase {
  int slices;
  int maxPayload; // small: every slice in FU-A fragments
};

class SlicedPictureTest : public LivePipelineTest,
                          public ::testing::WithParamInterface<SlicedCase> {};

// Every slice of a picture reaches the decoder: the bottom half shows its own colour, not the
// concealment of missing slices (which would carry the top half's colour down).
TEST_P(SlicedPictureTest, ShowsTheWholePicture) {
  start(1);
  pipeline.setBurnLabels(false);
  Stream s(176, 144, kRed, 1, GetParam().maxPayload, GetParam().slices);
  const uint8_t top[3] = {kRed.y, kRed.cb, kRed.cr};
  const uint8_t bottom[3] = {kBlue.y, kBlue.cb, kBlue.cr};
  for (int i = 0; i < 3; ++i) {
    const int before = view.tiles[0].images();
    for (const Bytes &p : s.packetizer.packetize(s.encoder.encodeTwoTone(top, bottom), s.timestamp)) {
      pipeline.collectRtpPacket(0, p.data(), static_cast<int>(p.size()));
    }
    s.timestamp += 3000;
    ASSERT_TRUE(view.tiles[0].waitFor([&](int images, int) { return images > before; }));
    const QImage image = view.tiles[0].lastImage();
    ASSERT_EQ(image.size(), QSize(176, 144));
    for (const int y : {4, 40, 100, 140}) {
      const QColor expected = y < 72 ? kRed.rgb : kBlue.rgb;
      EXPECT_TRUE(near(image.pixelColor(20, y), expected))
          << "picture " << i << " row " << y << ": "
          << image.pixelColor(20, y).name().toStdString();
    }
  }
  EXPECT_EQ(pipeline.stats(0).framesReceived, 3u);
  EXPECT_EQ(pipeline.stats(0).decodeErrors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Slices, SlicedPictureTest,
                         ::testing::Values(SlicedCase{2, 1400}, SlicedCase{4, 1400},
                                           SlicedCase{4, 60}));

struct StreamChange {
  const char *name;
  int width;
  int height;
  const char *preset;
};

class StreamChangeTest : public LivePipelineTest,
                         public ::testing::WithParamInterface<StreamChange> {};

// The camera switches to a new size, profile or parameter sets at an IDR picture: decoding goes
// on without a failure or a reset, and the new pictures show.
TEST_P(StreamChangeTest, KeepsShowingPictures) {
  const StreamChange c = GetParam();
  start(1);
  pipeline.setBurnLabels(false);
  Stream before(176, 144, kBlue, 1);
  for (int i = 0; i < 3; ++i) {
    sendAndShow(0, before);
  }
  Stream after(c.width, c.height, kRed, before.packetizer.nextSeq(), 1400, 1, c.preset);
  after.timestamp = before.timestamp;
  for (int i = 0; i < 4; ++i) {
    sendAndShow(0, after);
    const QImage image = view.tiles[0].lastImage();
    EXPECT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_TRUE(near(image.pixelColor(10, c.height - 10), kRed.rgb))
        << image.pixelColor(10, c.height - 10).name().toStdString();
  }
  EXPECT_EQ(pipeline.stats(0).framesDecoded, 7u);
  EXPECT_EQ(pipeline.stats(0).decodeErrors, 0u);
  EXPECT_EQ(pipeline.stats(0).decoderResets, 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, StreamChangeTest,
                         ::testing::Values(StreamChange{"Size", 352, 288, "ultrafast"},
                                           StreamChange{"ProfileAndParameterSets", 176, 144,
                                                        "medium"},
                                           StreamChange{"All", 320, 240, "medium"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LivePipelineTest, PacketLossWaitsForTheNextKeyFrame) {
  start(1);
  Stream s(176, 144, kBlue, 1);
  sendAndShow(0, s);
  // Lose the first packet of the next picture.
  const Bytes au = s.encoder.encode(s.colour.y, s.colour.cb, s.colour.cr);
  auto packets = s.packetizer.packetize(au, s.timestamp);
  s.timestamp += 3000;
  for (size_t i = 1; i < packets.size(); ++i) {
    pipeline.collectRtpPacket(0, packets[i].data(), static_cast<int>(packets[i].size()));
  }
  for (int i = 0; i < 8; ++i) { // the rest of the group: P pictures, not shown
    send(0, s);
  }
  EXPECT_EQ(pipeline.stats(0).framesReceived, 1u);
  EXPECT_EQ(pipeline.stats(0).droppedGap, 1u);
  sendAndShow(0, s); // picture 10 starts the next group with an IDR
  EXPECT_EQ(pipeline.stats(0).framesDecoded, 2u);
}

TEST_F(LivePipelineTest, NoVideoForMoreThanThirtySecondsBringsTheLogoBack) {
  start(2);
  Stream s(176, 144, kGreen, 1);
  sendAndShow(0, s);
  ASSERT_EQ(view.tiles[0].logos(), 0);

  wallClock.store(kStartTime + 30); // 30 s of silence is not yet more than 30
  std::this_thread::sleep_for(4 * std::chrono::milliseconds(DecoderThreads::kIdleWaitMs));
  EXPECT_EQ(view.tiles[0].logos(), 0);

  wallClock.store(kStartTime + 31);
  ASSERT_TRUE(view.tiles[0].waitFor([](int, int logos) { return logos == 1; }));
  EXPECT_EQ(pipeline.lastFrameTime(0), kStartTime + 31); // the rule fires again only 30 s later
  // A channel that never showed a picture keeps its tile as it is.
  EXPECT_EQ(view.tiles[1].logos(), 0);

  // Without a picture the tile is not drawn, not even for a new label colour.
  const int images = view.tiles[0].images();
  view.selected.store(1);
  std::this_thread::sleep_for(2 * std::chrono::milliseconds(DecoderThreads::kIdleWaitMs));
  view.selected.store(0);
  std::this_thread::sleep_for(2 * std::chrono::milliseconds(DecoderThreads::kIdleWaitMs));
  EXPECT_EQ(view.tiles[0].images(), images);
  EXPECT_EQ(view.tiles[0].logos(), 1);

  // The next picture replaces the logo.
  sendAndShow(0, s);
  EXPECT_EQ(view.tiles[0].lastImage().size(), QSize(176, 144));
  EXPECT_EQ(pipeline.lastFrameTime(0), kStartTime + 31);
}

TEST_F(LivePipelineTest, SelectionChangeRedrawsTheLabelsButAnUnchangedPictureIsNotDrawnAgain) {
  start(2);
  view.selected.store(0);
  Stream a(176, 144, kBlue, 1);
  Stream b(176, 144, kBlue, 1);
  sendAndShow(0, a);
  sendAndShow(1, b);
  std::this_thread::sleep_for(2 * std::chrono::milliseconds(DecoderThreads::kIdleWaitMs));
  const int imagesA = view.tiles[0].images();
  const int imagesB = view.tiles[1].images();
  EXPECT_EQ(imagesA, 1);
  EXPECT_EQ(imagesB, 1);

  view.selected.store(1);
  ASSERT_TRUE(view.tiles[0].waitFor([&](int images, int) { return images == imagesA + 1; }));
  ASSERT_TRUE(view.tiles[1].waitFor([&](int images, int) { return images == imagesB + 1; }));
  const QRect corner(0, 0, 80, 22);
  EXPECT_EQ(countExact(view.tiles[0].lastImage(), corner, QColor(255, 255, 0)), 0);
  EXPECT_GT(countExact(view.tiles[1].lastImage(), corner, QColor(255, 255, 0)), 10);
  EXPECT_EQ(pipeline.stats(0).framesRendered, 1u); // a redraw, not a new picture

  std::this_thread::sleep_for(2 * std::chrono::milliseconds(DecoderThreads::kIdleWaitMs));
  EXPECT_EQ(view.tiles[0].images(), imagesA + 1);
  EXPECT_EQ(view.tiles[1].images(), imagesB + 1);
}

TEST_F(LivePipelineTest, WithLabelsOffTheTileGetsTheBarePicture) {
  pipeline.setBurnLabels(false);
  start(1);
  view.selected.store(0);
  Stream s(176, 144, kBlue, 1);
  sendAndShow(0, s);
  const QImage image = view.tiles[0].lastImage();
  EXPECT_EQ(countExact(image, QRect(0, 0, 80, 22), QColor(255, 255, 0)), 0);
  EXPECT_TRUE(near(image.pixelColor(10, 10), kBlue.rgb))
      << image.pixelColor(10, 10).name().toStdString();
  pipeline.setBurnLabels(true);
  sendAndShow(0, s);
  EXPECT_GT(countExact(view.tiles[0].lastImage(), QRect(0, 0, 80, 22), QColor(255, 255, 0)), 10);
}

TEST_F(LivePipelineTest, PictureLargerThan1920x1080IsRefused) {
  std::mutex linesLock;
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &l) {
    std::lock_guard guard(linesLock);
    lines.push_back(l);
  });
  start(1);
  Stream huge(1936, 1088, kRed, 1, 60000);
  send(0, huge);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool refused = false;
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard guard(linesLock);
    for (const std::string &l : lines) {
      refused =
          refused || l.find("picture 1936x1088 larger than 1920x1080 refused") != std::string::npos;
    }
  }
  pipeline.stopRenderThread();
  pipeline.stopDecoderThreads();
  setLogSink(previous);
  EXPECT_TRUE(refused);
  EXPECT_EQ(pipeline.stats(0).framesReceived, 1u);
  EXPECT_EQ(pipeline.stats(0).framesDecoded, 0u);
  EXPECT_EQ(view.tiles[0].images(), 0);
}

TEST_F(LivePipelineTest, StoppingTheRenderThreadShowsTheLogoOnAllSixteenTiles) {
  pipeline.stopRenderThread(); // none running: returns at once
  start(4);
  Stream s(176, 144, kBlue, 1);
  sendAndShow(0, s);
  pipeline.stopRenderThread();
  for (int ch = 0; ch < 16; ++ch) {
    EXPECT_EQ(view.tiles[static_cast<size_t>(ch)].logos(), 1) << ch;
  }
}

TEST_F(LivePipelineTest, FragmentedUnitRestartsAStoppedRenderThread) {
  start(1);
  pipeline.stopRenderThread();
  Stream s(176, 144, kBlue, 1, 12); // tiny packets: every slice in FU-A fragments
  sendAndShow(0, s);
  EXPECT_EQ(pipeline.stats(0).framesRendered, 1u);
}

TEST_F(LivePipelineTest, DecoderThreadsEndWhenTheSessionFails) {
  std::mutex linesLock;
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &l) {
    std::lock_guard guard(linesLock);
    lines.push_back(l);
  });
  start(2);
  lastErrno.store(-2);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int cancelled = 0;
  while (cancelled < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard guard(linesLock);
    cancelled = 0;
    for (const std::string &l : lines) {
      cancelled += l.find("decoder thread Cancelled") != std::string::npos ? 1 : 0;
    }
  }
  EXPECT_EQ(cancelled, 2);
  // The render thread winds down too and leaves the logo on every tile.
  EXPECT_TRUE(view.tiles[15].waitFor([](int, int logos) { return logos == 1; }));
  pipeline.stopRenderThread();
  pipeline.stopDecoderThreads();
  setLogSink(previous);
}

} // namespace
} // namespace dvr
