// The ways of sending H.264 that the emulator offers besides the recorder's own (--slices,
// --stap-a, --aud, --rtp-extension): each shows on the wire as asked and still decodes to the
// channel's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "emulator_fixture.h"
#include "rtp_reassembly.h"
#include "synthetic_picture.h"

using namespace emutest;

namespace {

// NAL unit types a payload carries: its own, or those inside a STAP-A; a FU-A start fragment
// counts as its unit's type, later fragments as nothing.
std::vector<int> unitTypes(const Bytes &payload) {
  // The low five bits of the first byte are the unit type, so the payload must not be empty.
  const int type = payload[0] & 0x1f;
  if (type == 24) {
    std::vector<int> types;
    // Each unit sits behind a two-byte big-endian length. For 18 00 02 67 42 00 01 68 (hex), pos 1
    // gives length 2 and type 7, pos 5 gives length 1 and type 8, and pos 8 ends the loop.
    for (size_t pos = 1; pos + 2 <= payload.size();) {
      const size_t len = rdBe16(&payload[pos]);
      types.push_back(payload[pos + 2] & 0x1f);
      pos += 2 + len;
    }
    return types;
  }
  if (type == 28) {
    // The second byte of a FU-A holds the start bit and the real type: 0x85 gives {5}, while 0x05
    // and 0x45 give an empty list.
    return (payload[1] & 0x80) ? std::vector<int>{payload[1] & 0x1f} : std::vector<int>{};
  }
  return {type};
}

// The packets of each picture, split at the marker bits.
std::vector<std::vector<RtpPacket>> pictures(const std::vector<RtpPacket> &packets) {
  // There is always one open picture at the back, so push_back on it is valid from the first
  // packet on. If the last packet has a marker, the open picture dropped at the end is empty and
  // nothing complete is lost.
  std::vector<std::vector<RtpPacket>> out(1);
  for (const RtpPacket &p : packets) {
    out.back().push_back(p);
    if (p.marker) out.emplace_back();
  }
  out.pop_back(); // unfinished
  return out;
}

// Finds an IDR slice wherever unitTypes sees one: alone, in an aggregate or at the start of a
// fragmented unit.
bool isIdr(const std::vector<RtpPacket> &picture) {
  for (const RtpPacket &p : picture) {
    for (int t : unitTypes(p.payload)) {
      if (t == 5) return true;
    }
  }
  return false;
}

struct FormCase {
  std::string name;
  std::function<void(emu::EmulatorOptions &)> set;
  // Checks one picture (its packets in order); returns what is wrong, or "".
  std::function<std::string(const std::vector<RtpPacket> &)> check;
};

// Checks how a picture begins. Aggregated, the first packet must be a STAP-A holding exactly these
// units in this order; otherwise the first packets must carry them one by one, and whatever
// follows is not looked at.
std::string expectLeading(const std::vector<RtpPacket> &picture, std::vector<int> types,
                          bool aggregated) {
  const std::vector<int> first = unitTypes(picture.front().payload);
  if (aggregated) {
    if ((picture.front().payload[0] & 0x1f) != 24) return "first packet is no STAP-A";
    return first == types ? "" : "STAP-A holds other units";
  }
  for (size_t i = 0; i < types.size(); ++i) {
    // The size test comes first, so a picture with too few packets is reported rather than read
    // past its end.
    if (i >= picture.size() || unitTypes(picture[i].payload) != std::vector<int>{types[i]}) {
      return "packet " + std::to_string(i) + " is not of type " + std::to_string(types[i]);
    }
  }
  return "";
}

std::vector<FormCase> formCases() {
  return {
      {"Slices4", [](emu::EmulatorOptions &o) { o.slices = 4; },
       [](const std::vector<RtpPacket> &picture) -> std::string {
         int slices = 0;
         for (const RtpPacket &p : picture) {
           // A fragmented slice counts once, since only its start fragment yields a type.
           for (int t : unitTypes(p.payload)) slices += (t == 1 || t == 5) ? 1 : 0;
         }
         return slices == 4 ? "" : std::to_string(slices) + " slices";
       }},
      {"StapA", [](emu::EmulatorOptions &o) { o.stapA = true; },
       [](const std::vector<RtpPacket> &picture) {
         // Only IDR pictures carry SPS and PPS, so other pictures pass unchecked.
         return isIdr(picture) ? expectLeading(picture, {7, 8}, true) : std::string();
       }},
      {"Aud", [](emu::EmulatorOptions &o) { o.aud = true; },
       [](const std::vector<RtpPacket> &picture) {
         // In H.264, 9 is the access unit delimiter and 6 is SEI. The delimiter has to come first,
         // and parameter sets are expected only before an IDR slice.
         return isIdr(picture) ? expectLeading(picture, {9, 6, 7, 8}, false)
                               : expectLeading(picture, {9, 6}, false);
       }},
      {"AudAndStapA",
       [](emu::EmulatorOptions &o) {
         o.aud = true;
         o.stapA = true;
       },
       [](const std::vector<RtpPacket> &picture) {
         return expectLeading(picture, isIdr(picture) ? std::vector<int>{9, 6, 7, 8}
                                                      : std::vector<int>{9, 6},
                              true);
       }},
      {"RtpExtension", [](emu::EmulatorOptions &o) { o.rtpExtension = true; },
       [](const std::vector<RtpPacket> &picture) -> std::string {
         for (const RtpPacket &p : picture) {
           if (p.csrcCount != 2 || !p.extension) return "header without CSRC entries or extension";
           // Packets with an odd sequence number carry four bytes of padding, even ones none: 4
           // for 101, 0 for 102.
           if (p.padding != ((p.seq & 1) ? 4u : 0u)) return "padding on the wrong packets";
         }
         return "";
       }},
  };
}

class StreamForms : public EmulatorTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(StreamForms, ShowOnTheWireAndDecodeToTheChannelsPicture) {
  auto o = smallOptions();
  o.mtu = 400; // IDR slices need FU-A fragments, the small units still fit an aggregate
  // The case changes the options last, so it builds on the shared ones, and before the start, when
  // the emulator takes them.
  GetParam().set(o);
  startEmulator(o);
  const int channel = 1;
  auto c = client(channel);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->liveTransfer(true).ok);
  c->readMedia(1.2);
  const auto packets = videoPackets(c->media);
  const auto split = pictures(packets);
  ASSERT_GT(split.size(), 20u);
  // Decoding can only begin at an IDR picture, and the comparison below takes the first decoded
  // picture for frame 0.
  ASSERT_TRUE(isIdr(split.front()));
  for (size_t i = 0; i < split.size(); ++i) {
    const std::string fault = GetParam().check(split[i]);
    EXPECT_EQ(fault, "") << "picture " << i;
  }

  Decoder decoder;
  std::vector<DecodedPicture> decoded;
  for (auto &f : reassembleFrames(packets)) {
    for (auto &p : decoder.decode(std::move(f))) decoded.push_back(std::move(p));
  }
  EXPECT_EQ(decoder.errors, 0);
  ASSERT_GT(decoded.size(), 20u);
  emu::YuvPicture expected;
  // Redraws the picture with the same function at the size the emulator uses here; channel and
  // frame number must match what was sent first.
  emu::drawChannelPicture(expected, 176, 144, channel, 0, 30, {});
  double diff = 0;
  for (size_t i = 0; i < expected.y.size(); ++i) {
    diff += std::abs(decoded.front().luma[i] - expected.y[i]);
  }
  // H.264 is lossy, so the test bounds the mean absolute luma difference over 176 x 144 = 25344
  // samples instead of asking for equality.
  EXPECT_LT(diff / static_cast<double>(expected.y.size()), 6.0);
}

INSTANTIATE_TEST_SUITE_P(Options, StreamForms, ::testing::ValuesIn(formCases()),
                         [](const auto &info) { return info.param.name; });

} // namespace
