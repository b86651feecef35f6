// The sound path without a recorder: packets in, ordered, decoded and placed on the recorder's
// clock, sound out; malformed packets counted and dropped; only the channel listened to.
#include "media/audio/audio_clock.h"
#include "media/audio/jitter_buffer.h"
#include "media/audio/live_audio.h"
#include "media/audio/wav_writer.h"
#include "media/audio_test_signal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace dvr::test {
namespace {

using audio::AudioFrame;
using audio::LiveAudio;
using audio::PacketError;

// Keeps what it is given.
struct CollectingSink final : audio::AudioSink {
  std::vector<int16_t> samples;
  std::vector<AudioFrame> frames; // without their samples
  double volume = -1;
  int stops = 0;
  void play(const AudioFrame &f) override {
    samples.insert(samples.end(), f.samples, f.samples + f.count);
    AudioFrame copy = f;
    // The samples are copied above; the pointer is cleared so that no test reads through it after
    // play has returned.
    copy.samples = nullptr;
    frames.push_back(copy);
  }
  void setVolume(double v) override { volume = v; }
  void soundStopped() override { ++stops; }
};

struct Listening {
  LiveAudio audio;
  CollectingSink sink;
  explicit Listening(int channel = 3, AudioTrack track = pcmuTrack()) {
    audio.setSink(&sink);
    std::string error;
    EXPECT_TRUE(audio.select(channel, track, error)) << error;
  }
  // sink is declared after audio and so destroyed before it; detaching it first keeps audio from
  // holding a pointer to a dead sink.
  ~Listening() { audio.setSink(nullptr); }
  void feed(int channel, const std::vector<uint8_t> &p) {
    audio.collectPacket(channel, p.data(), static_cast<int>(p.size()));
  }
};

TEST(LiveAudio, DecodesTheChannelListenedToAndDropsTheOthers) {
  Listening l(3);
  for (uint16_t n = 0; n < 50; ++n) {
    // Both channels use the same sequence numbers but different tones, so packets taken from the
    // wrong one would show up at 700 Hz.
    l.feed(3, pcmuPacket(400, n));
    l.feed(2, pcmuPacket(700, n));
  }
  ASSERT_EQ(l.sink.samples.size(), 50u * 160);
  const Dominant d = dominantTone(l.sink.samples, 8000);
  EXPECT_EQ(d.hz, 400);
  EXPECT_GT(d.ratio, 100);
  const auto stats = l.audio.stats();
  EXPECT_EQ(stats.packets, 50u);
  EXPECT_EQ(stats.otherChannel, 50u);
  EXPECT_EQ(stats.decodedSamples, 50u * 160);
  EXPECT_EQ(stats.dropped(), 0u);
  EXPECT_EQ(l.sink.frames.front().rate, 8000);
  EXPECT_EQ(l.sink.frames.front().channel, 3);
}

TEST(LiveAudio, PutsPacketsBackInOrderAndGivesUpALostOneAfterTheDepth) {
  Listening l;
  l.feed(3, pcmuPacket(400, 0));
  l.feed(3, pcmuPacket(400, 2)); // 1 is late
  l.feed(3, pcmuPacket(400, 1));
  ASSERT_EQ(l.sink.frames.size(), 3u);
  // Packet 2 was held until 1 came, so the timestamps run 0, 160, 320 without a gap.
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(l.sink.frames[i].rtpTimestamp, i * 160);
  l.feed(3, pcmuPacket(400, 3));
  // 4 never comes: 5.. wait until they span 100 ms (800 ticks), then 4 is lost.
  for (uint16_t n = 5; n <= 9; ++n)
    l.feed(3, pcmuPacket(400, n));
  EXPECT_EQ(l.sink.frames.size(), 4u) << "3 passes, 5..9 wait for 4";
  // Packets 5 to 9 span timestamps 800 to 1440, only 640 ticks. Packet 10 at 1600 brings the span
  // to 800: 4 is given up and all six waiting packets play at once, giving 4 + 6 frames.
  l.feed(3, pcmuPacket(400, 10));
  ASSERT_EQ(l.sink.frames.size(), 10u);
  EXPECT_EQ(l.sink.frames[4].rtpTimestamp, 5u * 160);
  EXPECT_TRUE(l.sink.frames[4].afterGap);
  EXPECT_FALSE(l.sink.frames[5].afterGap);
  // A packet behind what has played, and a repeat, are dropped.
  l.feed(3, pcmuPacket(400, 4));
  l.feed(3, pcmuPacket(400, 10));
  EXPECT_EQ(l.sink.frames.size(), 10u);
  const auto stats = l.audio.stats();
  EXPECT_EQ(stats.lost, 1u);
  // The late 4 and the repeated 10. That 4 turned up after all does not take back the loss counted
  // above.
  EXPECT_EQ(stats.late, 2u);
}

TEST(LiveAudio, PlacesSoundOnTheRecordersClockThroughItsSenderReports) {
  Listening l;
  l.feed(3, pcmuPacket(400, 0));
  ASSERT_EQ(l.sink.frames.size(), 1u);
  EXPECT_FALSE(l.sink.frames[0].recorderMs.has_value()) << "no report yet";
  SenderReport report;
  report.packetType = 200;
  // NTP counts from 1900, 2208988800 seconds before the Unix epoch: 3786825600 - 2208988800 =
  // 1577836800, the seconds used in the expectation below.
  report.ntpSeconds = 3786825600u;  // 2020-01-01 00:00:00 UTC
  report.ntpFraction = 0x80000000u; // + 500 ms
  report.rtpTimestamp = 800;        // 100 ms into the sound
  report.hasRtpTimestamp = true;
  l.audio.senderReport(3, report);
  l.audio.senderReport(2, SenderReport{}); // another channel's: ignored
  l.feed(3, pcmuPacket(400, 1));           // RTP 160: 80 ms before the report's instant
  ASSERT_EQ(l.sink.frames.size(), 2u);
  ASSERT_TRUE(l.sink.frames[1].recorderMs.has_value());
  // 800 - 160 = 640 ticks at 8000 Hz are the 80 ms taken off; the half second comes from the NTP
  // fraction.
  EXPECT_EQ(*l.sink.frames[1].recorderMs, 1577836800000 + 500 - 80);
  EXPECT_EQ(l.audio.stats().senderReports, 1u);
}

TEST(AudioClock, ReadsTimestampsAcrossTheWrap) {
  audio::AudioClock clock;
  clock.setRate(16000);
  SenderReport r;
  r.packetType = 200;
  r.ntpSeconds = 3786825600u;
  r.rtpTimestamp = 0xFFFFFF00u;
  r.hasRtpTimestamp = true;
  clock.note(r);
  // The timestamp has wrapped: from 0xFFFFFF00 to 0x00000F00 is 0x1000, or 4096 ticks, which is
  // 256 ms at 16 kHz. Read without the wrap it would land days in the past.
  EXPECT_EQ(clock.recorderMs(0x00000F00u), 1577836800000 + (0x1000 * 1000 / 16000));
  EXPECT_EQ(clock.recorderMs(0xFFFFFF00u - 16000), 1577836800000 - 1000);
  SenderReport cut = r; // stops before its RTP timestamp: not used
  cut.hasRtpTimestamp = false;
  audio::AudioClock fresh;
  fresh.note(cut);
  EXPECT_FALSE(fresh.recorderMs(0).has_value());
}

struct BadPacket {
  // Also the suffix of the test's name, and its first letter picks the codec: 'A' selects the AAC
  // track, anything else PCMU. A new row must be named accordingly.
  const char *name;
  std::vector<uint8_t> bytes;
  PacketError kind;
};

std::vector<uint8_t> withHeaderByte(std::vector<uint8_t> p, size_t at, uint8_t v) {
  p[at] = v;
  return p;
}

// auSection holds a two-byte length in bits and then the unit headers; unitBytes of filler follow
// as the sound data, and may be fewer than the headers claim.
std::vector<uint8_t> aacPacket(std::vector<uint8_t> auSection, size_t unitBytes) {
  std::vector<uint8_t> payload = std::move(auSection);
  payload.insert(payload.end(), unitBytes, 0x21);
  return rtpPacket(97, 0, 0, payload);
}

class MalformedPackets : public ::testing::TestWithParam<BadPacket> {};

TEST_P(MalformedPackets, AreDroppedAndCountedByKind) {
  const BadPacket &c = GetParam();
  const bool aac = c.name[0] == 'A';
  Listening l(0, aac ? aacTrack() : pcmuTrack());
  l.feed(0, c.bytes);
  const auto stats = l.audio.stats();
  EXPECT_EQ(stats.malformed, 1u);
  EXPECT_EQ(stats.byKind[static_cast<size_t>(c.kind)], 1u) << audio::packetErrorText(c.kind);
  EXPECT_TRUE(l.sink.samples.empty());
  // The path goes on with good packets afterwards.
  if (!aac) {
    // Packet 1 plays at once, so the dropped packet has left nothing behind that it would have to
    // wait for.
    l.feed(0, pcmuPacket(400, 1));
    EXPECT_EQ(l.sink.samples.size(), 160u);
  }
}

// 0x8F keeps version 2 but announces 15 CSRC entries, 60 bytes where four follow; 0x40 is version
// 1. In the AAC rows the first two payload bytes give the headers' length in bits: 0xFFF0 is 65520
// bits, far beyond the packet, and 0x000A is 10 bits, short of one header. A header keeps the
// unit's size in its upper 13 bits, so 0x0320 is 100 bytes and 0x0000 an empty unit.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedPackets,
    ::testing::Values(
        BadPacket{"ShortHeader", {0x80, 0x00, 0x00, 0x01, 0, 0, 0}, PacketError::ShortHeader},
        BadPacket{"Empty", rtpPacket(0, 0, 0, {}), PacketError::Empty},
        BadPacket{"CsrcListPastTheEnd", withHeaderByte(rtpPacket(0, 0, 0, {1, 2, 3, 4}), 0, 0x8F),
                  PacketError::ShortHeader},
        BadPacket{"Version1", withHeaderByte(pcmuPacket(400, 0), 0, 0x40), PacketError::BadVersion},
        BadPacket{"PaddingPastTheEnd",
                  [] {
                    auto p = pcmuPacket(400, 0);
                    // This bit announces padding, whose length is then read from the packet's last
                    // byte.
                    p[0] |= 0x20;
                    p.back() = 200; // 200 bytes of padding in a 160-byte payload
                    return p;
                  }(),
                  PacketError::PaddingPastEnd},
        BadPacket{"WrongPayloadType", withHeaderByte(pcmuPacket(400, 0), 1, 8),
                  PacketError::WrongPayloadType},
        BadPacket{"Oversized",
                  rtpPacket(0, 0, 0, std::vector<uint8_t>(audio::kMaxAudioPayload + 1)),
                  PacketError::Oversized},
        BadPacket{"AacAuSizePastTheEnd", aacPacket({0x00, 0x10, 0x03, 0x20}, 50),
                  PacketError::BadAuHeaders}, // says 100 bytes, has 50
        BadPacket{"AacHeaderLengthPastTheEnd", aacPacket({0xFF, 0xF0}, 10),
                  PacketError::BadAuHeaders},
        BadPacket{"AacZeroHeaderLength", aacPacket({0x00, 0x00}, 10), PacketError::BadAuHeaders},
        BadPacket{"AacHeaderCutMidField", aacPacket({0x00, 0x0A, 0x01, 0x40}, 10),
                  PacketError::BadAuHeaders}, // 10 bits: less than one 16-bit header
        BadPacket{"AacZeroSizedUnit", aacPacket({0x00, 0x10, 0x00, 0x00}, 10),
                  PacketError::BadAuHeaders},
        BadPacket{"AacOnlyTheLengthField", rtpPacket(97, 0, 0, {0x00}), PacketError::BadAuHeaders}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LiveAudio, SplitsSeveralAccessUnitsOfOnePacket) {
  AudioTrack t = aacTrack();
  // 0x0020 is 32 bits, so two 16-bit headers. Their upper 13 bits give the sizes: 0x0018 >> 3 = 3
  // and 0x0028 >> 3 = 5. The data starts after 2 + 4 bytes, at offset 6, and the second unit at 6
  // + 3 = 9.
  const std::vector<uint8_t> payload = {0x00, 0x20, 0x00, 0x18, 0x00, 0x28, 1, 2, 3, 4, 5, 6, 7, 8};
  audio::AccessUnits units;
  ASSERT_EQ(audio::splitAccessUnits(payload.data(), static_cast<int32_t>(payload.size()), t, units),
            PacketError::None);
  ASSERT_EQ(units.count, 2);
  EXPECT_EQ(units.unit[0].offset, 6);
  EXPECT_EQ(units.unit[0].length, 3);
  EXPECT_EQ(units.unit[1].offset, 9);
  EXPECT_EQ(units.unit[1].length, 5);
}

TEST(LiveAudio, SwitchingChannelsStartsAfreshAndVolumeReachesTheSink) {
  Listening l(3);
  l.audio.setVolume(0.25);
  EXPECT_EQ(l.sink.volume, 0.25);
  l.feed(3, pcmuPacket(400, 100));
  std::string error;
  ASSERT_TRUE(l.audio.select(5, pcmuTrack(), error));
  EXPECT_GE(l.sink.stops, 1);
  l.feed(3, pcmuPacket(400, 101));
  l.feed(5, pcmuPacket(700, 7)); // another stream's numbering: no gap, no loss
  ASSERT_EQ(l.sink.frames.size(), 2u);
  EXPECT_EQ(l.sink.frames[1].channel, 5);
  EXPECT_EQ(l.audio.stats().lost, 0u);
  l.audio.deselect();
  EXPECT_EQ(l.audio.channel(), -1);
  l.feed(5, pcmuPacket(700, 8));
  EXPECT_EQ(l.sink.frames.size(), 2u);
  // A track that cannot be played is not selected.
  AudioTrack bad;
  EXPECT_FALSE(l.audio.select(1, bad, error));
  EXPECT_EQ(l.audio.channel(), -1);
}

TEST(JitterBuffer, ARestartedStreamIsTakenAsNew) {
  audio::JitterBuffer jb(800);
  const auto p0 = pcmuPacket(400, 10);
  const auto far = pcmuPacket(400, 5000);
  audio::AudioPacket a, b;
  ASSERT_EQ(audio::readAudioPacket(p0.data(), static_cast<int32_t>(p0.size()), pcmuTrack(), a),
            PacketError::None);
  ASSERT_EQ(audio::readAudioPacket(far.data(), static_cast<int32_t>(far.size()), pcmuTrack(), b),
            PacketError::None);
  EXPECT_EQ(jb.push(a), audio::JitterBuffer::Push::Queued);
  // A jump from 10 to 5000 is treated as a new stream and not as a hole: packet 10 never comes
  // out, and lost stands at 1, not at the 4989 numbers skipped.
  EXPECT_EQ(jb.push(b), audio::JitterBuffer::Push::Restarted);
  audio::JitterBuffer::Held h;
  ASSERT_TRUE(jb.pop(h));
  EXPECT_EQ(h.sequence, 5000);
  EXPECT_EQ(h.length, 160);
  EXPECT_EQ(jb.lost(), 1u);
}

// A file that cannot be opened reads as an empty string, which the check before commit relies on.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string scratchDir() {
  std::string dir = "/tmp/dvr-wav-XXXXXX";
  // mkdtemp replaces the X's in place, so dir then holds the real name; failure gives an empty
  // string.
  return ::mkdtemp(dir.data()) ? dir : std::string();
}

int filesIn(const std::string &dir) {
  int n = 0;
  if (DIR *d = ::opendir(dir.c_str())) {
    // Skips . and .., and with them any other name that begins with a dot.
    while (dirent *e = ::readdir(d))
      n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

TEST(WavWriter, WritesTheWholeFileOnCommitAndNothingWithout) {
  const std::string dir = scratchDir();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/sound.wav";
  std::string error;
  {
    auto w = audio::WavWriter::create(path, 16000, error);
    ASSERT_TRUE(w) << error;
    const int16_t samples[3] = {1, -2, 0x1234};
    ASSERT_TRUE(w->append(samples, 3));
    EXPECT_EQ(filesIn(dir), 1) << "only the temporary file";
    EXPECT_TRUE(readFile(path).empty());
    ASSERT_TRUE(w->commit(error)) << error;
  }
  const std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 44u + 6);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  // The casts to uint8_t matter: where char is signed, a byte such as 0xFE would otherwise spread
  // its sign over the upper bits.
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(
        static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
        static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint8_t>(bytes[at + 3]) << 24);
  };
  // The RIFF size leaves out the file's first 8 bytes: 50 - 8 = 42.
  EXPECT_EQ(le32(4), 36u + 6);
  EXPECT_EQ(le32(24), 16000u);
  // Bytes per second: 16000 mono samples of 2 bytes.
  EXPECT_EQ(le32(28), 32000u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le32(40), 6u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[44 + 2]), 0xFE); // -2, little-endian
  EXPECT_EQ(static_cast<uint8_t>(bytes[44 + 4]), 0x34);
  EXPECT_EQ(filesIn(dir), 1);

  {
    // Abandoned: the earlier file stays as it was, no temporary file is left.
    auto w = audio::WavWriter::create(path, 8000, error);
    ASSERT_TRUE(w);
    const int16_t more[1] = {7};
    w->append(more, 1);
  }
  // Creating a writer on an existing path and appending to it leave that file untouched as long as
  // nothing is committed.
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_EQ(filesIn(dir), 1);
  std::remove(path.c_str());
  ::rmdir(dir.c_str());

  EXPECT_FALSE(audio::WavWriter::create("/nonexistent-dir/x.wav", 8000, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos) << error;
}

} // namespace
} // namespace dvr::test
