// Streams from packetisers that are neither ours nor the emulator's: GStreamer's x264enc and
// rtph264pay, and the ffmpeg tool's RTP muxer, relayed as they were sent by the emulator
// (--relay-as-sent) into the client. Each sender writes the same encoded stream to a file, which
// the ffmpeg tool decodes and converts to RGB with the client's scaler setting (fast bilinear);
// every picture the client shows must match one of those reference pictures closely. A picture
// missing slices, or one from a stream the client could not assemble, scores far lower.
#include "support/emulator_process.h"
#include "support/pipeline_session.h"

#include <gtest/gtest.h>

#include <QImage>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace dvr::test {
namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;

int freeUdpPort() {
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(probe);
  return ntohs(a.sin_port);
}

// A sender: the command line that encodes four seconds of a moving test pattern in real
// time, sends it as RTP to 127.0.0.1:PORT and writes the same stream to FILE (Annex B).
struct SenderCase {
  std::string name;
  std::string command; // PORT and FILE are filled in
};

void PrintTo(const SenderCase &c, std::ostream *os) { *os << c.name; }

std::string gstreamer(const std::string &encoder, const std::string &payloader) {
  return "gst-launch-1.0 -q videotestsrc is-live=true num-buffers=120 pattern=smpte "
         "horizontal-speed=4 ! video/x-raw,width=352,height=288,framerate=30/1,format=I420 ! "
         "x264enc tune=zerolatency speed-preset=veryfast key-int-max=30 " +
         encoder +
         " ! video/x-h264,stream-format=byte-stream,alignment=au ! tee name=t ! queue ! "
         "filesink location=FILE t. ! queue ! rtph264pay config-interval=-1 mtu=600 " +
         payloader + " ! udpsink host=127.0.0.1 port=PORT";
}

std::vector<SenderCase> senders() {
  return {
      {"GStreamerFourSlicesWithDelimiters", gstreamer("sliced-threads=true threads=4", "")},
      {"GStreamerFourSlicesWithoutDelimiters",
       gstreamer("sliced-threads=true threads=4 aud=false", "")},
      {"GStreamerAggregatedParameterSets",
       gstreamer("sliced-threads=true threads=2 aud=false", "aggregate-mode=zero-latency")},
      {"FfmpegRtpMuxer",
       "ffmpeg -loglevel error -re -f lavfi -i testsrc2=size=352x288:rate=30 -t 4 -pix_fmt "
       "yuv420p -c:v libx264 -preset veryfast -tune zerolatency -g 30 -x264-params slices=4 "
       "-f tee -map 0:v \"[f=rtp:pkt_size=600]rtp://127.0.0.1:PORT|[f=h264]FILE\""},
  };
}

std::string filled(std::string command, int port, const std::string &file) {
  for (const auto &[key, value] :
       {std::pair<std::string, std::string>{"PORT", std::to_string(port)},
        std::pair<std::string, std::string>{"FILE", file}}) {
    for (size_t at = command.find(key); at != std::string::npos; at = command.find(key)) {
      command.replace(at, key.size(), value);
    }
  }
  return command;
}

// The ffmpeg tool's decode of the file, every picture as packed RGB24.
std::vector<std::vector<uint8_t>> referencePictures(const std::string &file) {
  const std::string raw = file + ".rgb";
  const std::string command = "ffmpeg -loglevel error -y -i " + file +
                              " -f rawvideo -pix_fmt rgb24 -sws_flags fast_bilinear " + raw;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(raw, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::vector<std::vector<uint8_t>> pictures;
  for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
    pictures.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + kFrameBytes));
  }
  return pictures;
}

std::vector<uint8_t> rgbBytes(const QImage &image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> out;
  for (int y = 0; y < rgb.height(); ++y) {
    out.insert(out.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 3 * rgb.width());
  }
  return out;
}

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t step = 1) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += step, ++n) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0)
    return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// PSNR against the reference picture it matches best (found on a sample of the bytes).
double bestPsnr(const std::vector<uint8_t> &shown, const std::vector<std::vector<uint8_t>> &refs) {
  size_t best = 0;
  double bestSampled = -1;
  for (size_t i = 0; i < refs.size(); ++i) {
    const double p = psnr(shown, refs[i], 61);
    if (p > bestSampled) {
      bestSampled = p;
      best = i;
    }
  }
  return refs.empty() ? 0 : psnr(shown, refs[best]);
}

class ThirdPartyStreams : public ::testing::TestWithParam<SenderCase> {};

TEST_P(ThirdPartyStreams, EveryPictureShownMatchesTheReferenceDecode) {
  const int udpPort = freeUdpPort();
  EmulatorProcess emulator(
      {"--channels", "1", "--relay", "0=" + std::to_string(udpPort), "--relay-as-sent"});
  PipelineSession s;
  s.media.setBurnLabels(false);
  s.session.recorder().setInputs("127.0.0.1", emulator.port(), "admin", "1111");
  s.session.recorder().startTcpCommThread();
  ASSERT_EQ(s.session.recorder().waitForState(
                {SessionState::AllChannelsPlaying, SessionState::Idle}, 20s),
            SessionState::AllChannelsPlaying);

  const std::string file = ::testing::TempDir() + "/third_party_" + GetParam().name + ".h264";
  const std::string command = filled(GetParam().command, udpPort, file);
  int senderStatus = -1;
  std::atomic<bool> senderDone{false};
  std::thread sender([&] {
    senderStatus = std::system(("timeout 60 " + command).c_str());
    senderDone.store(true);
  });
  // Pictures as the tile received them while the stream ran, a few a second.
  std::vector<QImage> shown;
  int seen = 0;
  while (shown.size() < 8 && !senderDone.load()) {
    std::this_thread::sleep_for(250ms);
    const int images = s.view.tiles[0].images();
    if (images > seen) {
      seen = images;
      shown.push_back(s.view.tiles[0].image());
    }
  }
  sender.join();
  ASSERT_EQ(senderStatus, 0) << command;
  const ChannelStatsSnapshot stats = s.media.stats(0);
  s.session.recorder().stopTcpCommThread();

  ASSERT_GE(shown.size(), 4u) << "pictures shown: " << seen;
  const std::vector<std::vector<uint8_t>> refs = referencePictures(file);
  ASSERT_GE(refs.size(), 60u);
  for (size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].size(), QSize(kWidth, kHeight)) << "picture " << i;
    EXPECT_GT(bestPsnr(rgbBytes(shown[i]), refs), 40.0) << "picture " << i;
  }
  EXPECT_EQ(stats.decodeErrors, 0u);
  EXPECT_EQ(stats.droppedMalformed, 0u);
  std::remove(file.c_str());
  std::remove((file + ".rgb").c_str());
}

INSTANTIATE_TEST_SUITE_P(Senders, ThirdPartyStreams, ::testing::ValuesIn(senders()),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace dvr::test
