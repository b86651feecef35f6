// The recorder's own streams through the client's assembler: what the emulator's encoder and RTP
// packetiser send must come out as exactly the access units that went in, byte for byte.
#include "media/rtp_assembly.h"

#include "annexb.h"
#include "h264_encoder.h"
#include "rtp_packetizer.h"
#include "synthetic_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

class RecordingOutput : public AssemblyOutput {
public:
  void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) override {
    frames.emplace_back(bytes, bytes + header.length);
  }
  std::vector<Bytes> frames;
};

// Every NAL unit of the access unit behind a four-byte start code.
Bytes annexB(const emu::AccessUnit &au) {
  Bytes out;
  for (const emu::Nal &n : au.nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

// Feeds the interleaved "$" records of one RTP stream to the assembler.
void feedInterleaved(RtpAssembly &assembly, const Bytes &wire) {
  size_t pos = 0;
  while (pos + 4 <= wire.size()) {
    ASSERT_EQ(wire[pos], '$');
    const int length = (wire[pos + 2] << 8) | wire[pos + 3];
    assembly.collectRtpPacket(0, wire.data() + pos + 4, length);
    pos += 4 + static_cast<size_t>(length);
  }
}

struct RecorderStreamCase {
  int mtu; // small: every slice in FU-A fragments; large: every slice in one packet
};

class RecorderStreamBytes : public ::testing::TestWithParam<RecorderStreamCase> {};

TEST_P(RecorderStreamBytes, AreHandedOverExactlyAsEncoded) {
  std::string error;
  auto encoder = emu::H264Encoder::open({176, 144, 30, 300, 10}, error);
  ASSERT_TRUE(encoder) << error;
  RecordingOutput output;
  RtpAssembly assembly(output);
  assembly.resetSession();
  assembly.beginReceive();
  emu::RtpStream stream(0x51000001u, emu::kVideoPayloadType, 0);
  emu::AccessUnitNormalizer normalizer;
  std::vector<Bytes> expected;
  uint32_t timestamp = 0;
  emu::YuvPicture picture;
  for (int i = 0; i < 25; ++i) {
    emu::drawChannelPicture(picture, 176, 144, 3, i, 25, emu::PtzView{});
    std::vector<std::vector<uint8_t>> units;
    ASSERT_TRUE(encoder->encode(picture, i % 10 == 0, units));
    for (const auto &u : units) {
      emu::AccessUnit au;
      au.nals = emu::splitAnnexB(u.data(), u.size());
      ASSERT_TRUE(normalizer.normalize(au));
      expected.push_back(annexB(au));
      Bytes wire;
      stream.appendFrame(emu::packetize(au, GetParam().mtu), timestamp, wire);
      feedInterleaved(assembly, wire);
      timestamp += 3000;
    }
  }
  ASSERT_EQ(output.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(output.frames[i], expected[i]) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Mtus, RecorderStreamBytes,
                         ::testing::Values(RecorderStreamCase{200}, RecorderStreamCase{60000}),
                         [](const auto &info) { return "Mtu" + std::to_string(info.param.mtu); });

} // namespace
} // namespace dvr::test
