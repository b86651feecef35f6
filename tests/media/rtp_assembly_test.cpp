/*
 * Feeds hand-built RTP packets to the assembler and checks which Annex B frames come out, which
 * counters move and what is logged. Packets enter through the fixture's send(), and finished
 * frames land in a recording output that the tests compare byte for byte. The fixture has already
 * reset the session and begun receiving, so a test starts with a channel that waits for its first
 * SPS. Sequence numbers run on without a hole unless a loss is the point of the test, because a
 * skipped number drops the frame and makes the channel wait for an SPS again. The table cases
 * share one test body, which also probes afterwards whether the channel is still collecting.
 */
#include "media/rtp_assembly.h"
#include "media/rtp_test_packets.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

namespace dvr {
namespace {

using test::Bytes;
using test::fuA;
using test::nal;
using test::fuAFragments;
using test::RtpExtras;
using test::rtpPacket;
using test::rtpPicture;
using test::stapA;

// Records every frame the assembler hands over, exactly as the frame buffer would receive it.
class RecordingOutput : public AssemblyOutput {
public:
  // Copies header.length bytes out of the caller's buffer, so a test can still compare the frame
  // after further packets have been assembled. One channel and one frame are pushed per call,
  // which keeps channels[i] the channel of frames[i].
  void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) override {
    channels.push_back(header.channel);
    frames.emplace_back(bytes, bytes + header.length);
  }
  // Counts rebuilt FU-A units only: a key frame of SPS, PPS and one fragmented IDR slice gives 1,
  // not 3.
  void fragmentedUnitComplete() override { ++unitsCompleted; }

  std::vector<Bytes> frames;
  std::vector<int> channels;
  int unitsCompleted = 0;
};

// Builds the expected output by putting a four-byte start code before each unit, in the order
// given. kSps (10 bytes) and kPps (4 bytes) give 4 + 10 + 4 + 4 = 22 bytes. No units give an empty
// frame.
Bytes annexB(const std::vector<Bytes> &units) {
  Bytes out;
  for (const Bytes &u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// The count passed to nal() excludes the header byte, so this SPS is 10 bytes long, the PPS 4 and
// the SEI 6. The log texts expected further down contain packet sizes built on these, such as 12 +
// 10 = 22, so changing a length here breaks them. The low five bits of the header byte are the
// unit type: 7, 8 and 6.
const Bytes kSps = nal(0x67, 9, 10);
const Bytes kPps = nal(0x68, 3, 20);
const Bytes kSei = nal(0x06, 5, 30);

// Gives each test its own assembler, output and counters, so no sequence number or SPS state
// carries over from one test or table case to the next.
class RtpAssemblyTest : public ::testing::Test {
protected:
  RtpAssemblyTest() : assembly(output, &stats) {
    assembly.resetSession();
    assembly.beginReceive();
  }
  void send(int ch, const Bytes &packet) {
    assembly.collectRtpPacket(ch, packet.data(), static_cast<int>(packet.size()));
  }
  // SPS, PPS, then an IDR slice in FU-A fragments: the usual key frame.
  void sendKeyFrame(int ch, uint16_t &seq, uint32_t ts, const Bytes &slice) {
    // Five packets use five consecutive numbers. seq is taken by reference and is left on the next
    // unused one, so a following call continues without a gap.
    send(ch, rtpPacket(seq++, ts, false, kSps));
    send(ch, rtpPacket(seq++, ts, false, kPps));
    // The header byte is left out of the split because fuA() carries it in the indicator and FU
    // header. The last fragment takes the remainder: a 21-byte slice has 20 bytes to split, third
    // is 6, and the fragments hold 6, 6 and 8 bytes.
    const size_t third = (slice.size() - 1) / 3;
    const Bytes a(slice.begin() + 1, slice.begin() + 1 + static_cast<long>(third));
    const Bytes b(slice.begin() + 1 + static_cast<long>(third),
                  slice.begin() + 1 + static_cast<long>(2 * third));
    const Bytes c(slice.begin() + 1 + static_cast<long>(2 * third), slice.end());
    send(ch, rtpPacket(seq++, ts, false, fuA(slice[0], true, false, a)));
    send(ch, rtpPacket(seq++, ts, false, fuA(slice[0], false, false, b)));
    // Only this packet has the marker, so the frame is handed over here and not earlier.
    send(ch, rtpPacket(seq++, ts, true, fuA(slice[0], false, true, c)));
  }

  // The assembler is constructed with the two members above it and delivers into them later.
  // Members are built in declaration order and destroyed in reverse, so it has to stay the last of
  // the three.
  RecordingOutput output;
  StreamStats stats;
  RtpAssembly assembly;
};

TEST_F(RtpAssemblyTest, KeyFrameOfSpsPpsAndFragmentedIdrGivesOneAnnexBFrame) {
  const Bytes idr = nal(0x65, 30, 40);
  uint16_t seq = 100;
  // Numbers 100 to 104 are used, and the 30 bytes behind the slice header travel as three
  // fragments of 10.
  sendKeyFrame(3, seq, 9000, idr);

  ASSERT_EQ(output.frames.size(), 1u);
  EXPECT_EQ(output.channels[0], 3);
  EXPECT_EQ(output.frames[0], annexB({kSps, kPps, idr}));
  EXPECT_EQ(output.unitsCompleted, 1);
  EXPECT_EQ(stats.snapshot(3).framesReceived, 1u);
}

TEST_F(RtpAssemblyTest, RebuiltUnitHeaderTakesTypeFromFuHeaderAndNriFromIndicator) {
  uint16_t seq = 1;
  // Opens collection on the channel. Without an SPS in front, the fragments would be dropped and
  // the header could not be checked.
  send(0, rtpPacket(seq++, 0, false, kSps));
  // Indicator carries NRI 2 and a set forbidden bit; the rebuilt header must clear that bit.
  Bytes start{static_cast<uint8_t>(0x80 | 0x40 | 28), 0x80 | 5, 0xAA};
  // The end fragment has the same NRI and type but no forbidden bit. The expected header is NRI
  // bits 0x40 plus type 5, which is 0x45; copying the top three bits of the start indicator 0xDC
  // unmasked would give 0xC5.
  Bytes end{static_cast<uint8_t>(0x40 | 28), 0x40 | 5, 0xBB};
  send(0, rtpPacket(seq++, 0, false, start));
  send(0, rtpPacket(seq++, 0, true, end));
  ASSERT_EQ(output.frames.size(), 1u);
  EXPECT_EQ(output.frames[0], annexB({kSps, Bytes{0x45, 0xAA, 0xBB}}));
}

// Whole RTP packets in arrival order and the frames the assembler must hand over for them.
// Packet bytes are written out in full where the exact output is the point of the case.
struct AssemblyCase {
  // The defaults let a case that simply passes list only name, packets and frames. A case that
  // ends in a drop also sets waits and, where a fault line is due, the text to look for.
  AssemblyCase(std::string n, std::vector<Bytes> p, std::vector<Bytes> f, bool waits = false,
               std::string log = {})
      : name(std::move(n)), packets(std::move(p)), frames(std::move(f)), waitsForSps(waits),
        logged(std::move(log)) {}

  // Becomes the suffix of the test name, so it has to be unique in the table and made of letters,
  // digits and underscores only.
  std::string name;
  std::vector<Bytes> packets;
  // In the order of hand-over; empty when the whole input must be dropped.
  std::vector<Bytes> frames;
  bool waitsForSps;   // afterwards nothing passes until a frame with an SPS
  std::string logged;     // part of the log line that reports the fault, if one is due
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AssemblyCase. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const AssemblyCase &c, std::ostream *os) { *os << c.name; }

std::vector<AssemblyCase> assemblyCases() {
  std::vector<AssemblyCase> cases;
  // The recorder's key frame: SPS and PPS as single NAL unit packets, the IDR slice in three
  // FU-A fragments (indicator 0x7c: NRI 3, type 28). Its bytes must stay exactly these.
  const Bytes recorderKeyFrame{0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1e, 0x8c, 0x68,   // SPS
                               0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80,               // PPS
                               0, 0, 0, 1, 0x65, 0xb8, 0x00, 0x04, 0x11, 0x22,   // slice start
                               0x33, 0x44};
  // The five packets are numbered 1 to 5 with timestamp 0x0bb8, which is 3000. The second byte is
  // 0x60 until the last packet, where 0xe0 adds the marker bit. The FU headers 0x85, 0x05 and 0x45
  // mean start, middle and end of a type 5 unit; with the top bits of indicator 0x7c they rebuild
  // the slice header 0x65.
  cases.push_back(
      {"RecorderKeyFrameOfSpsPpsAndFragmentedIdr",
       {Bytes{0x80, 0x60, 0x00, 0x01, 0x00, 0x00, 0x0b, 0xb8, 0x12, 0x34, 0x56, 0x78,
              0x67, 0x42, 0xc0, 0x1e, 0x8c, 0x68},
        Bytes{0x80, 0x60, 0x00, 0x02, 0x00, 0x00, 0x0b, 0xb8, 0x12, 0x34, 0x56, 0x78,
              0x68, 0xce, 0x3c, 0x80},
        Bytes{0x80, 0x60, 0x00, 0x03, 0x00, 0x00, 0x0b, 0xb8, 0x12, 0x34, 0x56, 0x78,
              0x7c, 0x85, 0xb8, 0x00, 0x04},
        Bytes{0x80, 0x60, 0x00, 0x04, 0x00, 0x00, 0x0b, 0xb8, 0x12, 0x34, 0x56, 0x78,
              0x7c, 0x05, 0x11, 0x22},
        Bytes{0x80, 0xe0, 0x00, 0x05, 0x00, 0x00, 0x0b, 0xb8, 0x12, 0x34, 0x56, 0x78,
              0x7c, 0x45, 0x33, 0x44}},
       {recorderKeyFrame}});
  // The recorder's next picture: a non-IDR slice (0x41) in two fragments, no parameter sets.
  {
    // Copies the packets of the case pushed just before, so that one has to stay first in the
    // table. The new packets continue at sequence number 6, with timestamp 6000 to mark another
    // picture.
    AssemblyCase c{"RecorderKeyFrameThenFragmentedPFrame", cases[0].packets, {recorderKeyFrame}};
    c.packets.push_back(rtpPacket(6, 6000, false, fuA(0x41, true, false, {0x9a, 0x01})));
    c.packets.push_back(rtpPacket(7, 6000, true, fuA(0x41, false, true, {0x02, 0x03})));
    c.frames.push_back(annexB({Bytes{0x41, 0x9a, 0x01, 0x02, 0x03}}));
    cases.push_back(c);
  }
  // A small key frame whose slice fits one packet.
  cases.push_back({"KeyFrameWithSingleNalUnitSlice",
                   {rtpPacket(1, 0, false, kSps), rtpPacket(2, 0, false, kPps),
                    rtpPacket(3, 0, true, nal(0x65, 7, 1))},
                   {annexB({kSps, kPps, nal(0x65, 7, 1)})}});

  // Slices of one picture, as single NAL unit packets and as FU-A fragments: one frame each.
  for (const int slices : {1, 2, 4}) {
    // Three slice counts, each sent both ways, give six cases. The expected frame depends only on
    // the slices, so both ways of sending must produce the same bytes.
    for (const bool fragmented : {false, true}) {
      std::vector<Bytes> units{kSps, kPps};
      std::vector<Bytes> payloads{kSps, kPps};
      for (int i = 0; i < slices; ++i) {
        // Length and fill value both vary with i, so slices that are swapped, merged or cut at the
        // wrong place cannot compare equal by chance.
        const Bytes slice = nal(0x65, 9 + i, static_cast<uint8_t>(40 + i));
        units.push_back(slice);
        if (fragmented) {
          for (const Bytes &f : fuAFragments(slice, 3)) {
            payloads.push_back(f);
          }
        } else {
          payloads.push_back(slice);
        }
      }
      AssemblyCase c{std::to_string(slices) + (fragmented ? "SlicesInFuA" : "SingleNalSlices"),
                     rtpPicture(payloads, 1, 0),
                     {annexB(units)}};
      // The next picture's slices come without parameter sets.
      std::vector<Bytes> next;
      std::vector<Bytes> nextUnits;
      for (int i = 0; i < slices; ++i) {
        const Bytes slice = nal(0x41, 5 + i, static_cast<uint8_t>(60 + i));
        nextUnits.push_back(slice);
        next.push_back(slice);
      }
      // The first picture took numbers 1 to payloads.size(). Two slices in three fragments each
      // make 2 + 6 = 8 payloads, so this picture starts at 9 and no loss is seen between the two.
      for (const Bytes &p : rtpPicture(next, static_cast<uint16_t>(1 + payloads.size()), 3000)) {
        c.packets.push_back(p);
      }
      c.frames.push_back(annexB(nextUnits));
      cases.push_back(c);
    }
  }
  const Bytes idr = nal(0x65, 20, 5);
  const Bytes aud{0x09, 0xf0};
  cases.push_back({"StapACarryingSpsAndPps",
                   rtpPicture({stapA({kSps, kPps}), fuAFragments(idr, 2)[0],
                               fuAFragments(idr, 2)[1]},
                              1, 0),
                   {annexB({kSps, kPps, idr})}});
  cases.push_back({"StapACarryingSpsPpsAndSlice",
                   rtpPicture({stapA({kSps, kPps, idr})}, 1, 0),
                   {annexB({kSps, kPps, idr})}});
  // Delimiter and SEI first do not keep the key frame from starting collection.
  cases.push_back({"DelimiterAndSeiBeforeTheSps",
                   rtpPicture({aud, kSei, kSps, kPps, idr}, 1, 0),
                   {annexB({aud, kSei, kSps, kPps, idr})}});
  cases.push_back({"DelimiterAndSeiAggregatedBeforeTheSps",
                   rtpPicture({stapA({aud, kSei, kSps, kPps}), idr}, 1, 0),
                   {annexB({aud, kSei, kSps, kPps, idr})}});
  // Every header part RFC 3550 allows is skipped or cut off before the payload is read.
  for (const RtpExtras extras : {RtpExtras{3, 2, 0}, RtpExtras{0, 0, 0}, RtpExtras{15, -1, 0},
                                 RtpExtras{0, -1, 1}, RtpExtras{3, 1, 7}}) {
    // A word count of -1 means no extension at all, while 0 means an extension header with nothing
    // behind it. With 3 CSRC entries and 2 extension words the payload starts at 12 + 12 + 4 + 8 =
    // 36. The expected frame is the same for every combination, so a wrong offset shows as foreign
    // or lost bytes.
    const std::vector<Bytes> payloads{stapA({kSps, kPps}), fuAFragments(idr, 2)[0],
                                      fuAFragments(idr, 2)[1]};
    cases.push_back({"HeaderWith" + std::to_string(extras.csrcCount) + "Csrc" +
                         (extras.extensionWords >= 0
                              ? std::to_string(extras.extensionWords) + "WordExtension"
                              : std::string("NoExtension")) +
                         std::to_string(extras.padding) + "Padding",
                     rtpPicture(payloads, 1, 0, extras),
                     {annexB({kSps, kPps, idr})}});
  }
  // A frame ends where the timestamp changes even without a marker.
  cases.push_back({"TimestampChangeEndsAFrameWithoutMarker",
                   {rtpPacket(1, 0, false, kSps), rtpPacket(2, 0, false, kPps),
                    rtpPacket(3, 0, false, idr), rtpPacket(4, 3000, false, nal(0x41, 4, 1)),
                    rtpPacket(5, 6000, true, nal(0x41, 4, 2))},
                   {annexB({kSps, kPps, idr}), annexB({nal(0x41, 4, 1)}),
                    annexB({nal(0x41, 4, 2)})}});
  // Broken frames are dropped whole, and the channel waits for the next key frame.
  {
    // The aggregate is one header byte, then a two-byte big-endian length before each unit, 19
    // bytes in all. Setting the high byte of the first length turns 10 (0x000a) into 266 (0x010a).
    Bytes truncated = stapA({kSps, kPps});
    truncated[1] = 0x01; // the SPS's length now reaches past the packet
    cases.push_back({"TruncatedStapA", rtpPicture({truncated, idr}, 1, 0), {}, true,
                     "STAP-A unit runs past the end of its packet"});
  }
  cases.push_back({"StapAWithAStrayByte",
                   rtpPicture({[] {
                                 // Both units are intact here. The byte left over is too short to
                                 // hold another two-byte length, and that alone condemns the
                                 // packet.
                                 Bytes b = stapA({kSps, kPps});
                                 b.push_back(0x00);
                                 return b;
                               }(),
                               idr},
                              1, 0),
                   {},
                   true,
                   "STAP-A unit runs past the end of its packet"});
  {
    // The second slice loses its middle fragment: nothing of the picture is handed over.
    const Bytes first = nal(0x65, 12, 1);
    const Bytes second = nal(0x65, 12, 2);
    std::vector<Bytes> payloads{kSps, kPps};
    for (const Bytes &f : fuAFragments(first, 3)) payloads.push_back(f);
    for (const Bytes &f : fuAFragments(second, 3)) payloads.push_back(f);
    std::vector<Bytes> packets = rtpPicture(payloads, 1, 0);
    // Index 6 is the middle fragment of the second slice: two parameter sets, three fragments of
    // the first slice, then one of the second. Its number 7 is now absent, so the packet after 6
    // is 8. The first slice arrived complete but must be discarded as well.
    packets.erase(packets.begin() + 6);
    cases.push_back({"GapInTheMiddleOfTheSecondSlice", packets, {}, true});
  }
  // The packets are numbered after the start fragment was left out, so the sequence check sees no
  // loss. Only the fragment state can detect this fault; the next two cases work the same way.
  cases.push_back({"FragmentWithoutItsStart",
                   rtpPicture({kSps, kPps, fuAFragments(idr, 3)[1], fuAFragments(idr, 3)[2]}, 1, 0),
                   {},
                   true,
                   "FU-A fragment without its start"});
  cases.push_back({"FragmentedUnitLeftUnfinished",
                   rtpPicture({kSps, kPps, fuAFragments(idr, 3)[0], fuAFragments(idr, 3)[1]}, 1,
                              0),
                   {},
                   true,
                   "FU-A unit left unfinished"});
  cases.push_back({"SingleUnitInsideAFragmentedUnit",
                   rtpPicture({kSps, kPps, fuAFragments(idr, 2)[0], kSei, fuAFragments(idr, 2)[1]},
                              1, 0),
                   {},
                   true,
                   "FU-A unit left unfinished"});
  {
    // Packets too short for what their header announces are dropped; the gap drops the frame.
    std::vector<Bytes> packets = rtpPicture({kSps, kPps, idr}, 1, 0);
    // Edited in place, so the packet keeps its sequence number 2. Its four PPS bytes are taken as
    // the extension's own header, which leaves no room for even one extension word.
    Bytes &bad = packets[1];
    bad[0] |= 0x10; // the PPS bytes now read as an extension longer than the packet
    cases.push_back({"PacketShorterThanItsExtension", packets, {}, true,
                     "RTP packet of 16 bytes shorter than its header extension, dropped"});
  }
  {
    std::vector<Bytes> packets = rtpPicture({kSps, kPps, idr}, 1, 0);
    packets[1][0] |= 0x0F; // 15 CSRC entries: 60 bytes the packet does not have
    cases.push_back({"PacketShorterThanItsCsrcList", packets, {}, true,
                     "RTP packet of 16 bytes shorter than its CSRC list, dropped"});
  }
  {
    std::vector<Bytes> packets = rtpPicture({kSps, kPps, idr}, 1, 0);
    // With the padding bit set, the last byte of the packet is the padding count. It claims 255
    // bytes where the payload has 4.
    packets[1][0] |= 0x20;
    packets[1].back() = 0xff; // padding longer than the payload
    cases.push_back({"PaddingLongerThanThePayload", packets, {}, true,
                     "RTP packet of 16 bytes with padding longer than its payload, dropped"});
  }
  return cases;
}

class AssemblyTableTest : public RtpAssemblyTest,
                          public ::testing::WithParamInterface<AssemblyCase> {};

// Plays one table case on channel 0, compares log and frames, then sends one more picture to learn
// whether the channel still collects.
TEST_P(AssemblyTableTest, HandsOverTheExpectedFrames) {
  const AssemblyCase &c = GetParam();
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &l) { lines.push_back(l); });
  uint16_t lastSeq = 0;
  for (const Bytes &p : c.packets) {
    send(0, p);
    // The sequence number sits in bytes 2 and 3, high byte first. It is kept so that the follow-up
    // picture can continue from the last packet sent.
    lastSeq = static_cast<uint16_t>((p[2] << 8) | p[3]);
  }
  // Restored before any assertion, because a failed ASSERT returns from the test at once and the
  // sink would go on referring to the destroyed vector.
  setLogSink(previous);
  if (!c.logged.empty()) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
      return l.find(c.logged) != std::string::npos;
    })) << "no log line with \"" << c.logged << "\"";
  }
  ASSERT_EQ(output.frames.size(), c.frames.size());
  for (size_t i = 0; i < c.frames.size(); ++i) {
    EXPECT_EQ(output.frames[i], c.frames[i]) << "frame " << i;
  }
  // The next picture carries no SPS: it passes only while the channel is collecting.
  const size_t before = output.frames.size();
  // The number follows directly and the timestamp is new, so the picture is neither a loss nor
  // part of an earlier frame. Whether it passes then depends only on the SPS state the case left
  // behind.
  send(0, rtpPacket(static_cast<uint16_t>(lastSeq + 1), 900000, true, nal(0x41, 6, 9)));
  EXPECT_EQ(output.frames.size(), before + (c.waitsForSps ? 0u : 1u));
}

INSTANTIATE_TEST_SUITE_P(Packets, AssemblyTableTest, ::testing::ValuesIn(assemblyCases()),
                         [](const auto &info) { return info.param.name; });

// Sequence numbers of two packets sent one after the other, and whether the step between them has
// to count as a loss.
struct SeqCase {
  uint16_t before;
  uint16_t after;
  bool gap;
};

class RtpSequenceTest : public RtpAssemblyTest, public ::testing::WithParamInterface<SeqCase> {};

TEST_P(RtpSequenceTest, SequenceDistanceOfTwoOrMoreIsALoss) {
  const SeqCase c = GetParam();
  const Bytes slice = nal(0x65, 10);
  // The subtraction is done in int and cut back to 16 bits, so the SPS always sits one below the
  // PPS and the only step under test is the one to the slice.
  send(0, rtpPacket(c.before - 1, 0, false, kSps));
  send(0, rtpPacket(c.before, 0, false, kPps));
  send(0, rtpPacket(c.after, 0, true, slice));
  EXPECT_EQ(output.frames.size(), c.gap ? 0u : 1u);
  EXPECT_EQ(stats.snapshot(0).droppedGap, c.gap ? 1u : 0u);
  EXPECT_EQ(assembly.findSps(0), !c.gap); // set by the assembled SPS, cleared by the loss
}

// Steps are taken modulo 65536: 65535 to 0 is 1 and passes, 65534 to 1 is 3 and is a loss. A
// repeated number (10 to 10) and a step back (10 to 5) are no loss either, and the slice that
// carries them still goes into the frame.
INSTANTIATE_TEST_SUITE_P(Wraps, RtpSequenceTest,
                         ::testing::Values(SeqCase{65535, 0, false}, SeqCase{10, 11, false},
                                           SeqCase{10, 12, true}, SeqCase{65534, 1, true},
                                           SeqCase{10, 10, false}, SeqCase{10, 5, false}));

TEST_F(RtpAssemblyTest, AfterALossNothingPassesUntilAFrameStartsWithAnSps) {
  uint16_t seq = 10;
  sendKeyFrame(0, seq, 0, nal(0x65, 20));
  ASSERT_EQ(output.frames.size(), 1u);
  // The key frame used 10 to 14 and left seq at 15, so the increment sends 16. The two pictures
  // after it are contiguous and yet must not pass; droppedGap stays at 1 because waiting for an
  // SPS is not counted as another loss.
  send(0, rtpPacket(++seq, 3000, true, nal(0x41, 5))); // skips one number: a loss
  send(0, rtpPacket(++seq, 6000, true, nal(0x41, 5)));
  send(0, rtpPacket(++seq, 9000, true, nal(0x41, 5)));
  EXPECT_EQ(output.frames.size(), 1u);
  ++seq;
  sendKeyFrame(0, seq, 12000, nal(0x65, 20, 9));
  EXPECT_EQ(output.frames.size(), 2u);
  EXPECT_EQ(stats.snapshot(0).droppedGap, 1u);
}

TEST_F(RtpAssemblyTest, StreamStartingMidGroupShowsNothingUntilTheFirstSps) {
  send(0, rtpPacket(1, 0, true, nal(0x41, 5)));
  send(0, rtpPacket(2, 3000, false, kPps));
  // This picture has a PPS and an IDR slice but no SPS, which must not be enough to start
  // collection. All five numbers are consecutive, so a loss cannot be what holds it back.
  send(0, rtpPacket(3, 3000, true, nal(0x65, 5)));
  EXPECT_TRUE(output.frames.empty());
  send(0, rtpPacket(4, 6000, false, kSps));
  send(0, rtpPacket(5, 6000, true, nal(0x65, 5)));
  EXPECT_EQ(output.frames.size(), 1u);
}

class MarkerOnParameterSetTest : public RtpAssemblyTest,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(MarkerOnParameterSetTest, MarkerOnSpsPpsOrSeiDoesNotCloseTheFrame) {
  // Exactly one of the three packets below gets an early marker. If it closed the frame, the
  // parameter sets would come out as a frame of their own and the slice would be separated from
  // them.
  const int markedType = GetParam();
  const Bytes slice = nal(0x65, 10);
  send(0, rtpPacket(1, 0, markedType == 7, kSps));
  send(0, rtpPacket(2, 0, markedType == 8, kPps));
  send(0, rtpPacket(3, 0, markedType == 6, kSei));
  send(0, rtpPacket(4, 0, true, slice));
  ASSERT_EQ(output.frames.size(), 1u);
  EXPECT_EQ(output.frames[0], annexB({kSps, kPps, kSei, slice}));
}

INSTANTIATE_TEST_SUITE_P(Types, MarkerOnParameterSetTest, ::testing::Values(6, 7, 8));

class PacketCountTest : public RtpAssemblyTest, public ::testing::WithParamInterface<int> {};

TEST_P(PacketCountTest, FrameOf499PacketsPassesAndOf500IsDropped) {
  const int packets = GetParam();
  const uint8_t idr = 0x65;
  uint16_t seq = 1;
  send(0, rtpPacket(seq++, 0, false, kSps));
  send(0, rtpPacket(seq++, 0, false, fuA(idr, true, false, {1, 2})));
  // SPS, start and end fragment are the other three packets. For 499 this loop sends 496, which
  // brings the total to exactly the count under test.
  for (int i = 0; i < packets - 3; ++i) {
    send(0, rtpPacket(seq++, 0, false, fuA(idr, false, false, {3})));
  }
  send(0, rtpPacket(seq++, 0, true, fuA(idr, false, true, {4})));
  const bool passes = packets < 500;
  ASSERT_EQ(output.frames.size(), passes ? 1u : 0u);
  if (passes) {
    // SPS with start code, then 5 bytes for the slice's start code and rebuilt header, then the
    // fragment contents. For 499 packets that is 4 + 10 + 5 + 2 + 496 + 1 = 518.
    EXPECT_EQ(output.frames[0].size(), 4 + kSps.size() + 5 + 2 + (packets - 3) + 1);
  } else {
    EXPECT_EQ(stats.snapshot(0).droppedTooLong, 1u);
    // Collection waits for the next SPS: a frame without one is not taken.
    send(0, rtpPacket(seq++, 3000, true, nal(0x41, 5)));
    EXPECT_TRUE(output.frames.empty());
    send(0, rtpPacket(seq++, 6000, false, kSps));
    send(0, rtpPacket(seq++, 6000, true, nal(0x65, 5)));
    EXPECT_EQ(output.frames.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, PacketCountTest, ::testing::Values(498, 499, 500));

TEST_F(RtpAssemblyTest, NewFragmentStartAfterUnfinishedUnitDropsTheRestAndNeedsAnSps) {
  uint16_t seq = 1;
  send(0, rtpPacket(seq++, 0, false, kSps));
  send(0, rtpPacket(seq++, 0, false, fuA(0x65, true, false, {1})));
  send(0, rtpPacket(seq++, 0, false, fuA(0x65, false, false, {2})));
  // A second start while the first unit still has no end. The numbers are consecutive and the last
  // packet ends properly, so the drop comes from the unfinished unit alone.
  send(0, rtpPacket(seq++, 0, false, fuA(0x65, true, false, {3})));
  send(0, rtpPacket(seq++, 0, true, fuA(0x65, false, true, {4})));
  EXPECT_TRUE(output.frames.empty());
  EXPECT_FALSE(assembly.findSps(0));
}

TEST_F(RtpAssemblyTest, ChannelsAreCollectedIndependently) {
  uint16_t seqA = 1;
  // The two channels use number ranges far apart and their packets alternate. A sequence check
  // shared between channels would see a loss at nearly every packet.
  uint16_t seqB = 500;
  send(0, rtpPacket(seqA++, 0, false, kSps));
  send(15, rtpPacket(seqB++, 0, false, kSps));
  send(0, rtpPacket(seqA++, 0, true, nal(0x65, 4, 1)));
  send(15, rtpPacket(seqB++, 0, true, nal(0x65, 4, 2)));
  ASSERT_EQ(output.frames.size(), 2u);
  EXPECT_EQ(output.channels, (std::vector<int>{0, 15}));
  EXPECT_EQ(output.frames[1], annexB({kSps, nal(0x65, 4, 2)}));
}

// A frame as long as the picture path carries passes; one byte more is dropped, and collection
// waits for the next SPS.
TEST_F(RtpAssemblyTest, FrameLongerThanTheBuffersIsDroppedAndWaitsForSps) {
  // First the longest frame that passes, then one byte more. The counters are not replaced between
  // rounds, so the final droppedTooLong of 1 also shows that the first round added none.
  for (const int extra : {0, 1}) {
    output.frames.clear();
    uint16_t seq = static_cast<uint16_t>(1000 * (extra + 1));
    assembly.beginReceive();
    send(0, rtpPacket(seq++, 0, false, kSps));
    // Tracks the length of the assembled frame, not of the packets: start codes and the rebuilt
    // header count, while RTP and FU-A headers do not.
    int written = 4 + static_cast<int>(kSps.size());
    const int target = kMaxFrameLength + extra;
    // Large fragments keep the packet count below the 500 at which a frame is dropped for that
    // reason, so the length is the only limit reached.
    const int chunk = 60000;
    send(0, rtpPacket(seq++, 0, false, fuA(0x65, true, false, Bytes(chunk, 0x11))));
    written += 5 + chunk;
    // Stops once the remainder fits one fragment. As a chunk is only taken off when more than a
    // chunk is left, the end fragment carries between 1 and 60000 bytes and is never empty.
    while (target - written > chunk) {
      send(0, rtpPacket(seq++, 0, false, fuA(0x65, false, false, Bytes(chunk, 0x22))));
      written += chunk;
    }
    send(0, rtpPacket(seq++, 0, true,
                      fuA(0x65, false, true, Bytes(static_cast<size_t>(target - written), 0x33))));
    if (extra == 0) {
      ASSERT_EQ(output.frames.size(), 1u);
      EXPECT_EQ(static_cast<int>(output.frames[0].size()), kMaxFrameLength);
    } else {
      EXPECT_TRUE(output.frames.empty());
      EXPECT_FALSE(assembly.findSps(0));
      EXPECT_FALSE(assembly.collectorState(0).spsSeen);
      EXPECT_EQ(stats.snapshot(0).droppedTooLong, 1u);
    }
  }
}

TEST_F(RtpAssemblyTest, PacketWithoutPayloadIsRefusedWithALogLine) {
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &l) { lines.push_back(l); });
  // An empty payload leaves just the fixed 12-byte RTP header.
  const Bytes headerOnly = rtpPacket(1, 0, true, {});
  send(0, headerOnly);
  assembly.collectRtpPacket(16, headerOnly.data(), 13);
  setLogSink(previous);
  EXPECT_TRUE(output.frames.empty());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("RTP packet of 12 bytes refused"), std::string::npos);
  EXPECT_EQ(assembly.collectorState(0).lastSeq, 0); // not taken into the sequence check
}

// A channel fed a flood of bad packets writes one line a second, the next one counting what was
// held back; another channel's faults are logged on their own.
TEST(RtpAssemblyLog, FaultLinesOfAChannelAreThrottledToOneASecond) {
  RecordingOutput output;
  // The assembler reads time through the lambda below, in nanoseconds, so the test moves the clock
  // by changing this variable and never has to sleep.
  int64_t now = 5'000'000'000;
  RtpAssembly assembly(output, nullptr, [&] { return now; });
  assembly.resetSession();
  assembly.beginReceive();
  std::vector<std::string> lines;
  const LogSink previous = setLogSink([&](const std::string &l) { lines.push_back(l); });
  Bytes bad = rtpPacket(1, 0, false, kSps);
  bad[0] |= 0x0F; // a CSRC list longer than the packet
  for (int i = 0; i < 5; ++i) {
    assembly.collectRtpPacket(3, bad.data(), static_cast<int>(bad.size()));
  }
  assembly.collectRtpPacket(4, bad.data(), static_cast<int>(bad.size()));
  // 0.999 s after the channel's first line, so this fault is still held back: four from the loop
  // plus this one make the 5 reported later.
  now += 999'000'000;
  assembly.collectRtpPacket(3, bad.data(), static_cast<int>(bad.size()));
  // Now 1.001 s after the first line, so the next fault is written again and brings the count with
  // it.
  now += 2'000'000;
  assembly.collectRtpPacket(3, bad.data(), static_cast<int>(bad.size()));
  setLogSink(previous);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[ ch:3 ] RTP packet of 22 bytes shorter than its CSRC list, dropped\n");
  EXPECT_EQ(lines[1], "[ ch:4 ] RTP packet of 22 bytes shorter than its CSRC list, dropped\n");
  EXPECT_EQ(lines[2], "[ ch:3 ] RTP packet of 22 bytes shorter than its CSRC list, dropped (5 "
                      "more faults of this channel held back)\n");
}

TEST_F(RtpAssemblyTest, PayloadSlotsAreAllocatedOnceAndReused) {
  uint16_t seq = 1;
  sendKeyFrame(0, seq, 0, nal(0x65, 30));
  // Kept only to compare addresses; the slot goes on owning the block.
  const uint8_t *firstBlock =
      assembly.bufferMgr(0).payload_queue[0].payload_buffer[0].payload.get();
  ASSERT_NE(firstBlock, nullptr);
  // The key frame took five packets, slots 0 to 4. Slot 5 was never needed, so it must not have
  // been allocated.
  EXPECT_EQ(assembly.bufferMgr(0).payload_queue[0].payload_buffer[5].payload, nullptr);
  sendKeyFrame(0, seq, 3000, nal(0x65, 30));
  EXPECT_EQ(assembly.bufferMgr(0).payload_queue[0].payload_buffer[0].payload.get(), firstBlock);
  EXPECT_EQ(output.frames.size(), 2u);
  // The count starts again with each frame; if it ran on, it would be 10 after two key frames.
  EXPECT_EQ(assembly.bufferMgr(0).payload_queue[0].payload_count, 5);
}

} // namespace
} // namespace dvr
