/*
 * Feeds hand-made bytes straight into the receive loop, with no socket behind them, and checks
 * what comes out: packets at the media port, values in the session's records, and the failure
 * code. Helpers build sender reports and replies, and the fixture ties a loop to a session and a
 * collecting media port. A test that feeds a whole reply first stores the command it answers for
 * that channel.
 */
#include "protocol/live_session.h"
#include "protocol/receive_loop.h"
#include "support/recording_view.h"

#include "support/interleaved.h"

#include "support/session_test_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace dvr::test {
namespace {

// Keeps every video packet the loop hands over.
class CollectedPackets : public MediaPort {
public:
  void resetSession() override {}
  void beginReceive() override {}
  // The bytes are copied into a string, so they can still be compared after the call has returned.
  void collectRtpPacket(int channel, const uint8_t *packet, int length) override {
    packets.emplace_back(
        channel, std::string(reinterpret_cast<const char *>(packet), static_cast<size_t>(length)));
  }
  void startDecoderThreads(int) override {}
  void stopDecoderThreads() override {}
  void startRenderThread(int) override {}
  void stopRenderThread() override {}

  std::vector<std::pair<int, std::string>> packets;
};

// Builds a 28-byte RTCP sender report: 0x80 is version 2, 200 the packet type, and bytes 8 to 11
// hold the NTP seconds with the high byte first, so 3786825600 becomes E1 B6 5F 80. It travels on
// interleaved channel 1, next to the video on 0.
std::string senderReport(uint32_t ntpSeconds) {
  std::string rtcp(28, '\0');
  rtcp[0] = static_cast<char>(0x80);
  rtcp[1] = static_cast<char>(200);
  for (int i = 0; i < 4; ++i)
    rtcp[8 + i] = static_cast<char>(ntpSeconds >> (24 - 8 * i));
  return interleaved(1, rtcp);
}

// The code lands at offset 8, the result at 16 and the payload at 20. Only the low byte of the
// length is written, so a payload may have at most 235 bytes; one of four bytes gives a length of
// 24.
std::string getParameterReply(uint8_t code, const std::string &payload) {
  std::string body = std::string("QEVC", 4);
  const size_t length = 20 + payload.size();
  body += static_cast<char>(length);
  body += std::string(3, '\0');
  body += static_cast<char>(code);
  body += std::string(7, '\0');
  body += std::string(4, '\0'); // result and reserved bytes
  body += payload;
  return "RTSP/1.0 200 OK\r\nCSeq: 9\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The order of the members matters: the session is given the address of media, and the loop is
// built on the session and the worker. Destruction runs in reverse, so the loop goes first.
struct LoopUnderTest {
  RecordingView view;
  CollectedPackets media;
  LiveSession session{&media};
  WorkerThread notStarted;
  std::unique_ptr<ReceiveLoop> loop;

  LoopUnderTest() {
    // No login runs here, so the channel count is set by hand.
    internals(session.recorder()).loginParam(0).max_channel = 4;
    loop = std::make_unique<ReceiveLoop>(session.recorder(), notStarted);
  }
  // True means the bytes were accepted, even if they hold only part of a packet; false means the
  // loop has given up on the session.
  bool feed(int ch, const std::string &bytes) {
    return loop->acceptBytes(ch, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
};

TEST(ReceiveLoop, ReplyPacketsAndSenderReportInOneSegment) {
  LoopUnderTest t;
  internals(t.session.recorder()).lastCommand(2).store(CMD_GET_PARAMETER);
  const std::string days = std::string("\x05\x00\x01\x00", 4);
  // The packet on interleaved channel 2 must not reach the collector, and the sender report only
  // sets the clock, so two packets remain. The day mask has its low byte first: 05 00 01 00 is
  // 0x00010005.
  const std::string segment = interleaved(0, "first") + getParameterReply(0x22, days) +
                              interleaved(2, "audio") + senderReport(3786825600u) +
                              interleaved(0, "second");
  ASSERT_TRUE(t.feed(2, segment));
  ASSERT_EQ(t.media.packets.size(), 2u);
  EXPECT_EQ(t.media.packets[0], std::make_pair(2, std::string("first")));
  EXPECT_EQ(t.media.packets[1], std::make_pair(2, std::string("second")));
  EXPECT_EQ(internals(t.session.recorder()).logDate(2).day_mask, 0x00010005);
  EXPECT_EQ(t.session.recorderTime(), 1577836800);
  EXPECT_EQ(t.loop->unparsedBytes(2), 0u);
}

TEST(ReceiveLoop, PacketReachesTheCollectorOnlyWhenComplete) {
  LoopUnderTest t;
  const std::string packet = interleaved(0, std::string(1400, 'v'));
  // The cuts fall inside the four-byte interleaved header (1 and 3), within the payload (700) and
  // one byte before the end.
  for (size_t cut : {size_t{1}, size_t{3}, size_t{700}, packet.size() - 1}) {
    LoopUnderTest fresh;
    ASSERT_TRUE(fresh.feed(1, packet.substr(0, cut)));
    EXPECT_TRUE(fresh.media.packets.empty()) << cut;
    ASSERT_TRUE(fresh.feed(1, packet.substr(cut)));
    ASSERT_EQ(fresh.media.packets.size(), 1u) << cut;
    EXPECT_EQ(fresh.media.packets[0].second.size(), 1400u);
  }
}

TEST(ReceiveLoop, ReplyBodyIsNeverScannedForMarks) {
  LoopUnderTest t;
  internals(t.session.recorder()).lastCommand(0).store(CMD_PLAY);
  // A body that looks like an interleaved packet must go with its reply.
  const std::string fake = interleaved(0, "not-a-packet");
  const std::string reply =
      "RTSP/1.0 200 OK\r\nContent-Length: " + std::to_string(fake.size()) + "\r\n\r\n" + fake;
  // If the body were searched for packets, "not-a-packet" would arrive ahead of "real" and the
  // count would be two.
  ASSERT_TRUE(t.feed(0, reply + interleaved(0, "real")));
  ASSERT_EQ(t.media.packets.size(), 1u);
  EXPECT_EQ(t.media.packets[0].second, "real");
}

TEST(ReceiveLoop, OversizedOrStalledInputFailsCleanly) {
  {
    LoopUnderTest t;
    internals(t.session.recorder()).lastCommand(0).store(CMD_GET_PARAMETER);
    // The header promises almost 10 MB and only four bytes follow. The loop must refuse it at once
    // instead of waiting for the rest.
    EXPECT_FALSE(t.feed(0, "RTSP/1.0 200 OK\r\nContent-Length: 9999999\r\n\r\nQEVC"));
    EXPECT_EQ(internals(t.session.recorder()).failure().load(), -3);
  }
  {
    // A header that never ends fills the buffer; it is dropped and the stream goes on.
    LoopUnderTest t;
    const std::string endless = "RTSP/1.0 200 OK\r\n" + std::string(300 * 1024, 'x');
    // The 307217 bytes go in as four pieces of 65536 and a last one of 45073, with the buffer
    // limit checked after each.
    for (size_t at = 0; at < endless.size(); at += 64 * 1024) {
      ASSERT_TRUE(t.feed(3, endless.substr(at, 64 * 1024)));
      EXPECT_LE(t.loop->unparsedBytes(3), kReceiveBufferSize);
    }
    ASSERT_TRUE(t.feed(3, std::string(70 * 1024, 'y')));
    ASSERT_TRUE(t.feed(3, interleaved(0, "after")));
    // Only the last packet is pinned down; the test leaves open whether the junk before it
    // produced others.
    ASSERT_FALSE(t.media.packets.empty());
    EXPECT_EQ(t.media.packets.back().second, "after");
  }
}

TEST(ReceiveLoop, EventReportStoresTheMotionMask) {
  LoopUnderTest t;
  internals(t.session.recorder()).lastCommand(1).store(CMD_GET_PARAMETER);
  // The motion mask is at offsets 136 and 137 with the low byte first, so 0F 00 is read as 0x000F.
  std::string event(140, '\0');
  std::memcpy(event.data(), "QEVV", 4);
  event[136] = 0x0F;
  event[137] = 0x00;
  ASSERT_TRUE(t.feed(1, "RTSP/1.0 200 OK\r\nContent-Length: 140\r\n\r\n" + event));
  EXPECT_EQ(internals(t.session.recorder()).event(1).motion, 0x000F);
}

TEST(ReceiveLoop, RefusedLoginOnAFurtherChannelEndsTheSessionWithItsText) {
  LoopUnderTest t;
  internals(t.session.recorder()).lastCommand(3).store(CMD_GET_PARAMETER);
  std::string reply = getParameterReply(0x11, std::string(4, '\0'));
  // The result byte follows the 16-byte header.
  reply[reply.find("QEVC") + 16] = static_cast<char>(-3);
  EXPECT_FALSE(t.feed(3, reply));
  EXPECT_EQ(t.session.recorder().errorString(), "Invalid Password");
  EXPECT_EQ(internals(t.session.recorder()).failure().load(), kReplyFailed)
      << "the whole session winds down";
}

TEST(ReceiveLoop, ALateLoginReplyDoesNotChangeChannelZerosRecord) {
  LoopUnderTest t;
  internals(t.session.recorder()).lastCommand(0).store(CMD_GET_PARAMETER);
  // Login accepted, claiming 16 channels and another device type.
  std::string reply = getParameterReply(0x11, std::string(4, '\0'));
  const size_t body = reply.find("QEVC");
  // The result at offset 16 stays 0, so the login counts as accepted, and only the bytes behind it
  // could alter the record. The expected values are the 4 set by the fixture and the untouched
  // device type 0.
  reply[body + 17] = static_cast<char>(200);
  reply[body + 18] = 7;
  reply[body + 19] = 16;
  ASSERT_TRUE(t.feed(0, reply));
  EXPECT_EQ(internals(t.session.recorder()).loginParam(0).max_channel, 4);
  EXPECT_EQ(internals(t.session.recorder()).loginParam(0).device_type, 0);
  EXPECT_EQ(t.session.recorder().channelCount(), 4);
}

} // namespace
} // namespace dvr::test
