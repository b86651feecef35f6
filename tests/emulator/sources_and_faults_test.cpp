// Other video sources (Annex B file, UDP RTP relay), injected faults and the DDNS responder.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>

#include "ddns_responder.h"
#include "emulator_fixture.h"
#include "h264_encoder.h"
#include "rtp_reassembly.h"

using namespace emutest;

namespace {

// Drives the emulator with scripted clients and checks streams it did not draw itself, the faults
// it can inject and the DDNS responder. The source tests encode small 96x64 pictures, hand them
// over as a file or as RTP datagrams, then reassemble and decode what the client received. The
// fault tests set one option, let the connection come up and check how the connection fails.
// Options must be complete before startEmulator, and a client is made only after it. The DDNS test
// needs neither fixture nor video and talks plain HTTP to the responder.
class Sources : public EmulatorTest {};

// Annex B pictures of a 96x64 test stream, IDR every 10 frames.
std::vector<Bytes> encodeStream(int frames) {
  std::string error;
  auto enc = emu::H264Encoder::open({96, 64, 30, 200, 10}, error);
  EXPECT_TRUE(enc) << error;
  std::vector<Bytes> out;
  emu::YuvPicture pic;
  // A failed open is only recorded by EXPECT, so the loop tests enc itself; the caller then gets
  // an empty stream instead of a null dereference.
  for (int i = 0; enc && i < frames; ++i) {
    emu::drawChannelPicture(pic, 96, 64, 5, i, frames, {});
    enc->encode(pic, false, out);
  }
  return out;
}

// Returns the width of the last picture decoded, or 0 if nothing decoded. The count in pictures is
// reset here, so callers may pass any value but must read it only after the call.
int decodedWidth(const std::vector<Interleaved> &media, size_t &pictures) {
  Decoder d;
  int width = 0;
  pictures = 0;
  for (auto &f : reassembleFrames(videoPackets(media))) {
    for (const auto &p : d.decode(std::move(f))) {
      width = p.width;
      ++pictures;
    }
  }
  return width;
}

} // namespace

TEST_F(Sources, AnnexBFileIsStreamedInALoop) {
  const std::string path = ::testing::TempDir() + "/emulator_source.264";
  {
    // The inner scope closes and flushes the file before the emulator is started on it.
    std::ofstream f(path, std::ios::binary);
    for (const auto &au : encodeStream(20)) f.write(reinterpret_cast<const char *>(au.data()), static_cast<long>(au.size()));
  }
  auto o = smallOptions();
  o.files[1] = path;
  startEmulator(o);
  auto c = client(1);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->liveTransfer(true).ok);
  c->readMedia(1.0);
  size_t pictures = 0;
  // Width 96 tells the file's pictures from drawn ones, which are 176 wide with these options.
  EXPECT_EQ(decodedWidth(c->media, pictures), 96);
  EXPECT_GT(pictures, 20u) << "the 20-frame file loops";
  std::remove(path.c_str());
}

// The relay brings a stream into the recorder's form, or (--relay-as-sent) keeps the sender's
// payloads and only puts SPS and PPS before IDR pictures that come without them.
class RelayTest : public EmulatorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RelayTest, RtpArrivingOnUdpIsRelayed) {
  const bool asSent = GetParam();
  auto o = smallOptions();
  o.relayAsSent = asSent;
  // Find a free UDP port, then let the emulator bind it.
  int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The port stays zero, so bind picks a free one and getsockname writes it back into this
  // address. The same variable later serves as the destination of every sendto.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(probe);
  o.relays[0] = ntohs(a.sin_port);
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->liveTransfer(true).ok);
  // The sender aggregates SPS and PPS into one STAP-A packet, as ffmpeg's RTP muxer does, and
  // sends them with the first IDR picture only.
  int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Each packet takes the next sequence number, while all packets of one picture share a
  // timestamp.
  uint16_t seq = 100;
  uint32_t ts = 0;
  bool parameterSetsSent = false;
  for (const auto &au : encodeStream(30)) {
    const auto nals = emu::splitAnnexB(au.data(), au.size());
    std::vector<Bytes> payloads;
    // The aggregate starts with its own header byte, type 24; each unit then follows behind a
    // two-byte big-endian length.
    Bytes stap = {24};
    for (const auto &n : nals) {
      // The low five bits are the NAL unit type: 7 is SPS, 8 PPS, 5 an IDR slice and 1 another
      // slice. Units of other types are not sent.
      const int t = n[0] & 0x1f;
      if ((t == 7 || t == 8) && !parameterSetsSent) {
        stap.push_back(static_cast<uint8_t>(n.size() >> 8));
        stap.push_back(static_cast<uint8_t>(n.size()));
        stap.insert(stap.end(), n.begin(), n.end());
      } else if (t == 1 || t == 5) {
        payloads.push_back(n); // small pictures fit one datagram
      }
    }
    // A size of 1 means just the header byte, so there is nothing to aggregate. The flag is set
    // here, after the loop over the units, so that SPS and PPS of the first picture both get in.
    if (stap.size() > 1) {
      payloads.insert(payloads.begin(), stap);
      parameterSetsSent = true;
    }
    for (size_t i = 0; i < payloads.size(); ++i) {
      // 0x80 is RTP version 2 without padding, extension or CSRC entries. The second byte is
      // payload type 96 plus the marker on the picture's last packet: 0xe0 there, 0x60 on the
      // others. The final four bytes are the SSRC.
      Bytes pkt = {0x80, static_cast<uint8_t>((i + 1 == payloads.size() ? 0x80 : 0) | 96),
                   static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24),
                   static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 1, 2, 3, 4};
      ++seq;
      pkt.insert(pkt.end(), payloads[i].begin(), payloads[i].end());
      ::sendto(tx, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    // The RTP video clock runs at 90 kHz, so 30 pictures a second are 3000 ticks apart.
    ts += 3000;
    // Reading between pictures paces the sender and drains the client's connection; 30 pictures
    // take about 0.6 s.
    c->readMedia(0.02);
  }
  ::close(tx);
  c->readMedia(0.3);
  const auto packets = videoPackets(c->media);
  ASSERT_FALSE(packets.empty());
  if (asSent) {
    // Every IDR picture starts with SPS and PPS: the sender's aggregate, or the kept ones.
    size_t idrPictures = 0;
    // The first packet counts as a picture start; after that, a packet starts a picture when the
    // one before it had the marker.
    bool pictureStart = true;
    for (size_t i = 0; i < packets.size(); ++i) {
      const int type = packets[i].payload[0] & 0x1f;
      if (type == 5) {
        ++idrPictures;
        ASSERT_GE(i, 1u);
        // Type 24 is the sender's aggregate, type 8 the PPS that ends a separately sent pair.
        // Looking at one packet back relies on each IDR picture being a single slice packet.
        const int before = packets[i - 1].payload[0] & 0x1f;
        EXPECT_TRUE(before == 24 || before == 8) << "IDR picture " << idrPictures;
      }
      // A picture may open with an aggregate, an SPS or a plain slice. Type 5 here would be an IDR
      // picture without its parameter sets.
      EXPECT_TRUE(!pictureStart || type == 24 || type == 7 || type == 1) << "packet " << i;
      pictureStart = packets[i].marker;
    }
    // 30 pictures with an IDR every 10 hold three, at 0, 10 and 20. Two are enough to include one
    // that the sender sent without parameter sets.
    EXPECT_GE(idrPictures, 2u);
  } else {
    EXPECT_EQ(packets.front().payload[0] & 0x1f, 7) << "relayed stream starts with SPS as its own packet";
  }
  size_t pictures = 0;
  EXPECT_EQ(decodedWidth(c->media, pictures), 96);
  EXPECT_GE(pictures, 20u);
}

INSTANTIATE_TEST_SUITE_P(Forms, RelayTest, ::testing::Bool(), [](const auto &info) {
  return info.param ? std::string("AsSent") : std::string("RecorderForm");
});

TEST_F(Sources, CloseAfterEndsTheConnection) {
  auto o = smallOptions();
  o.closeAfterSeconds = 0.5;
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  EXPECT_TRUE(c->closedWithin(2.0));
}

TEST_F(Sources, StallAfterKeepsTheConnectionButAnswersNothing) {
  auto o = smallOptions();
  o.stallAfterSeconds = 0.4;
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->liveTransfer(true).ok);
  // Reading for longer than the 0.4 s delay takes in everything sent before the stall; clearing it
  // makes later media visible.
  c->readMedia(0.6);
  c->media.clear();
  EXPECT_FALSE(c->command(0x13, {}).ok);
  c->readMedia(0.3);
  EXPECT_TRUE(c->media.empty());
  EXPECT_FALSE(c->closedWithin(0.2));
}

TEST_F(Sources, GarbageAndTruncatedReplies) {
  // Both faults start at the second reply, so OPTIONS succeeds and DESCRIBE fails. The server is
  // stopped at the end of each round because the next one starts another.
  for (bool garbage : {true, false}) {
    auto o = smallOptions();
    (garbage ? o.garbageRepliesFrom : o.truncateRepliesFrom) = 2;
    startEmulator(o);
    auto c = client(0);
    ASSERT_TRUE(c->options().ok) << "the first reply is intact";
    const Reply r = c->describe();
    EXPECT_FALSE(r.ok);
    server->stop();
  }
}

// With a fault channel, only that channel's connection misbehaves: the others answer as usual.
TEST_F(Sources, FaultChannelLimitsTheFaultsToOneConnection) {
  auto o = smallOptions();
  o.garbageRepliesFrom = 1;
  o.faultChannel = 2;
  startEmulator(o);
  // Channel 2 is the only one whose DESCRIBE may fail, though the fault is set from the first
  // reply on.
  for (int ch : {0, 1, 2, 3}) {
    auto c = client(ch);
    ASSERT_TRUE(c->options().ok) << "OPTIONS names no channel yet";
    EXPECT_EQ(c->describe().ok, ch != 2) << "channel " << ch;
  }
}

TEST(DdnsRedirector, LinksKnownNamesAndReportsUnknownOnes) {
  emu::setLogQuiet(true);
  emu::EmulatorOptions o;
  o.port = 0;
  o.ddnsTarget = "dvr7.example.net";
  o.ddnsTargetPort = 5445;
  o.ddnsUnknownNames = {"nobody.example.net"};
  emu::DdnsResponder responder(o);
  std::string error;
  ASSERT_TRUE(responder.start(error)) << error;
  for (const char *host : {"shop.example.net", "nobody.example.net"}) {
    ScriptedClient c(responder.port());
    c.sendRaw(std::string("GET / HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0\r\nHost: ") + host + "\r\n\r\n");
    const std::string reply = c.readUntilClosed(2.0);
    // This shows that the wire carries exactly what ddnsReply builds; the searches below check the
    // content of that text.
    EXPECT_EQ(reply, emu::ddnsReply(host, o));
    EXPECT_NE(reply.find("Location:"), std::string::npos);
    EXPECT_NE(reply.find("Server:"), std::string::npos);
    if (std::string(host) == "nobody.example.net") {
      EXPECT_NE(reply.find("DVR_Error="), std::string::npos);
    } else {
      EXPECT_NE(reply.find("<a HREF=\"http://dvr7.example.net:5445/"), std::string::npos);
      EXPECT_EQ(reply.find("DVR_Error="), std::string::npos);
    }
  }
  responder.stop();
}
