/*
 * Checks how bytes from a recorder are read, first the fields inside a text reply, then the
 * cutting of a mixed stream into text replies and interleaved media packets. The field tests hand
 * complete strings to the reading functions. The stream tests call findNextItem directly for one
 * step, or through split, which repeats it the way a receiver would. An item that is not complete
 * must stay where it is until more bytes arrive, and bytes that cannot start an item are skipped.
 */
#include "protocol/rtsp_reply.h"
#include "protocol/rx_demux.h"

#include "support/interleaved.h"

#include <gtest/gtest.h>

#include <string>

namespace dvr {
namespace {

using test::interleaved;

// The version is the number after the dash in User-Agent, whatever product name stands before it.
// Without that header the result is 1, and with the header but no digits it is 0, so the two cases
// stay distinguishable.
TEST(ReplyReading, ProtocolVersionFromUserAgent) {
  const std::pair<const char *, int> cases[] = {
      {"GET_PARAMETER\r\nUser-Agent: QEVC-012\r\n", 12},
      {"GET_PARAMETER\r\nUser-Agent: VARODA-107\r\n", 107},
      {"GET_PARAMETER\r\nServer: x\r\n", 1},
      {"GET_PARAMETER\r\nUser-Agent: QEVC-8\r\n", 8},
      {"GET_PARAMETER\r\nUser-Agent: QEVC-", 0},
  };
  for (const auto &[text, version] : cases)
    EXPECT_EQ(getProtVersion(text), version) << text;
}

TEST(ReplyReading, HeaderFramingAndFields) {
  // The announced length of 17 differs from the 4 body bytes present on purpose: contentLength
  // reports what the header says, not what has arrived.
  const std::string reply = "RTSP/1.0 404 Not Found\r\nCSeq: 3\r\nSession: 12345678;timeout=60\r\n"
                            "Content-Length: 17\r\n\r\nbody";
  const auto *p = reinterpret_cast<const uint8_t *>(reply.data());
  const size_t end = findHeaderEnd(p, reply.size());
  // substr below throws for a position past the end, so a header that was not found has to end the
  // test here.
  ASSERT_NE(end, npos);
  EXPECT_EQ(reply.substr(end), "body");
  // With the last line feed of the blank line held back, the header does not count as ended.
  EXPECT_EQ(findHeaderEnd(p, end - 1), npos);
  const std::string_view header(reply.data(), end);
  EXPECT_EQ(contentLength(header), 17u);
  EXPECT_EQ(sessionValue(header), "12345678;timeout=60");
  EXPECT_EQ(contentLength("RTSP/1.0 200 OK\r\n\r\n"), 0u);
}

// The same sdp is filled several times without being cleared in between, so each count also shows
// that a call starts afresh: two tracks from the first description, then one from the second.
TEST(ReplyReading, TracksFromDescriptions) {
  SESSION_DESCRIPTION_PROTOCOL sdp{};
  readDescribedTracks("v=0\r\nm=video 0\r\nm=audio 0\r\n", TrackNames::Fixed, sdp);
  EXPECT_EQ(sdp.field_count, 2);
  EXPECT_STREQ(sdp.control[0], "video");
  EXPECT_STREQ(sdp.control[1], "audio");
  readDescribedTracks("m=video 0\r\n", TrackNames::Fixed, sdp);
  EXPECT_EQ(sdp.field_count, 1);

  // More than four control lines: the extra ones are ignored; long ones are cut.
  std::string many;
  for (int i = 0; i < 6; ++i)
    many += "a=control:track" + std::to_string(i) + "\r\n";
  // A seventh control line, longer than a field and without a line end. Here it falls beyond the
  // four kept entries; further down the same line stands alone and is cut to kControlLength - 1
  // characters, leaving room for the closing zero.
  many += "a=control:" + std::string(400, 'x');
  readDescribedTracks(many, TrackNames::ControlLines, sdp);
  EXPECT_EQ(sdp.field_count, 4);
  EXPECT_STREQ(sdp.control[3], "track3");
  readDescribedTracks("a=control:" + std::string(400, 'x'), TrackNames::ControlLines, sdp);
  EXPECT_EQ(sdp.field_count, 1);
  EXPECT_EQ(std::string(sdp.control[0]).size(), kControlLength - 1);
  EXPECT_EQ(sdp.cur_field, 0);
}

// Walks a byte stream like the receive loop: item by item, skipping bytes before marks.
std::vector<std::pair<ItemKind, std::string>> split(const std::string &stream, size_t *left) {
  std::vector<std::pair<ItemKind, std::string>> items;
  size_t pos = 0;
  const auto *p = reinterpret_cast<const uint8_t *>(stream.data());
  while (stream.size() - pos >= 4) {
    // The item's start is relative to the bytes passed in, not to the whole stream, hence the
    // addition to pos below.
    const DemuxItem item = findNextItem(p + pos, stream.size() - pos);
    pos += item.start;
    // pos has already moved past the skipped bytes, so what is reported as left begins at the
    // unfinished item.
    if (item.kind == ItemKind::None || !item.complete)
      break;
    // The length covers the whole item with its framing bytes, which is why the tests compare
    // against full interleaved packets and not payloads.
    items.emplace_back(item.kind, stream.substr(pos, item.length));
    pos += item.length;
  }
  *left = stream.size() - pos;
  return items;
}

// Channels 0 to 3 map to video RTP, video RTCP, audio RTP and audio RTCP. The text reply sits
// between packets to show that switching between the two framings loses no byte.
TEST(ReceiveDemux, RepliesAndPacketsInOneSegmentInOrder) {
  const std::string reply = "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n";
  const std::string stream = interleaved(0, "rtp-1") + reply +
                             interleaved(1, std::string(28, 'r')) + interleaved(2, "aud") +
                             interleaved(3, "artcp") + interleaved(0, "rtp-2");
  size_t left = 0;
  const auto items = split(stream, &left);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].first, ItemKind::RtpVideo);
  EXPECT_EQ(items[0].second, interleaved(0, "rtp-1"));
  EXPECT_EQ(items[1].first, ItemKind::TextReply);
  EXPECT_EQ(items[1].second, reply);
  EXPECT_EQ(items[2].first, ItemKind::RtcpVideo);
  EXPECT_EQ(items[3].first, ItemKind::RtpAudio);
  EXPECT_EQ(items[4].first, ItemKind::RtcpAudio);
  EXPECT_EQ(items[5].second, interleaved(0, "rtp-2"));
  EXPECT_EQ(left, 0u);
}

TEST(ReceiveDemux, ChannelByteFourOrMoreIsNotAMark) {
  // The explicit size of 6 is needed because the text holds a zero byte. Were channel 4 taken as a
  // mark, its length of 2 would cover the two z bytes and produce a second item.
  const std::string stream = std::string("$\x04\x00\x02zz", 6) + interleaved(0, "ok");
  size_t left = 0;
  const auto items = split(stream, &left);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].second, interleaved(0, "ok"));
}

TEST(ReceiveDemux, IncompleteItemsWaitForTheirLastByte) {
  const std::string packet = interleaved(0, std::string(100, 'v'));
  // Cuts inside the four framing bytes, right after them, and one byte before the end. The start
  // must stay 0 for each, or the beginning of the packet would be thrown away.
  for (size_t cut : {size_t{2}, size_t{3}, size_t{4}, packet.size() - 1}) {
    const std::string part = packet.substr(0, cut);
    const DemuxItem item =
        findNextItem(reinterpret_cast<const uint8_t *>(part.data()), part.size());
    EXPECT_FALSE(item.complete) << cut;
    EXPECT_EQ(item.start, 0u) << cut;
  }
  const std::string header = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r";
  const DemuxItem text =
      findNextItem(reinterpret_cast<const uint8_t *>(header.data()), header.size());
  EXPECT_EQ(text.kind, ItemKind::TextReply);
  EXPECT_FALSE(text.complete);
}

// A reply the recorder cut short is given up once more bytes than any header have followed it:
// the packets behind it are not held until the receive buffer overflows.
TEST(ReceiveDemux, ReplyCutShortIsSkippedOnceAnyHeaderWouldHaveEnded) {
  const std::string cut = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nCont";
  // The payload alone is as long as the longest header, so the unfinished reply before it can no
  // longer be waiting for its blank line.
  const std::string big = interleaved(0, std::string(kMaxReplyHeader, 'v'));
  size_t left = 0;
  const auto items = split(cut + big + interleaved(0, "next"), &left);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].second, big);
  EXPECT_EQ(items[1].second, interleaved(0, "next"));
  // Fewer bytes after it: it may still be completed, so it waits.
  const std::string soon = cut + interleaved(0, "vv");
  const DemuxItem item = findNextItem(reinterpret_cast<const uint8_t *>(soon.data()), soon.size());
  EXPECT_EQ(item.kind, ItemKind::TextReply);
  EXPECT_FALSE(item.complete);
  // A header of the longest size is still a header.
  const std::string longest =
      "RTSP/1.0 200 OK\r\nX: " + std::string(kMaxReplyHeader - 24, 'h') + "\r\n\r\n";
  // The fixed text takes 17 + 3 + 4 = 24 bytes, which the filler leaves room for. This guards the
  // sum, so that the checks below really test the limit itself.
  ASSERT_EQ(longest.size(), kMaxReplyHeader);
  const DemuxItem whole =
      findNextItem(reinterpret_cast<const uint8_t *>(longest.data()), longest.size());
  EXPECT_TRUE(whole.complete);
  EXPECT_EQ(whole.length, kMaxReplyHeader);
}

// Six bytes can be dropped from the first string, but its last two may be the start of "RTSP", so
// the start is 6 and not 8. The second string ends in nothing that could begin an item and is
// dropped whole.
TEST(ReceiveDemux, BytesWithoutMarkAreDroppedButAPossibleMarkAtTheEndIsKept) {
  const std::string junk = "xxxxxxRT";
  const DemuxItem item = findNextItem(reinterpret_cast<const uint8_t *>(junk.data()), junk.size());
  EXPECT_EQ(item.kind, ItemKind::None);
  EXPECT_EQ(item.start, 6u);
  const std::string none = "abcdefgh";
  EXPECT_EQ(findNextItem(reinterpret_cast<const uint8_t *>(none.data()), none.size()).start, 8u);
}

} // namespace
} // namespace dvr
