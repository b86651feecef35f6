// Sound: each codec is announced as an RTP client needs it, flows on interleave 2 only while the
// client has switched it on, decodes with libavcodec to the channel's tone, and comes with
// sender reports on interleave 3; with --av-sync, beeps and white pictures share their instants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "audio_rtp.h"
#include "emulator_fixture.h"
#include "rtp_reassembly.h"

using namespace emutest;

namespace {

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

struct SoundCase {
  const char *name;
  emu::AudioCodec codec;
  int channel; // 0-based; the tone is 300 + 100 x channel Hz
  uint8_t payloadType;
  int rate;
  uint32_t timestampStep; // per packet
  size_t payloadBytes;    // 0: varies (AAC)
  std::vector<std::string> sdpLines;
  AVCodecID decoder;
  int bitsPerCodedSample;
};

class Sound : public EmulatorTest, public ::testing::WithParamInterface<SoundCase> {};

} // namespace

TEST_P(Sound, ChannelToneFlowsWhileSwitchedOn) {
  const SoundCase &k = GetParam();
  auto o = smallOptions();
  o.channels = 16;
  o.audioTrack = true;
  o.audioCodec = k.codec;
  startEmulator(o);
  auto c = client(k.channel);
  ASSERT_TRUE(c->handshake(true));
  for (const auto &line : k.sdpLines) {
    EXPECT_TRUE(contains(c->sdp, line + "\r\n")) << line << "\n" << c->sdp;
  }
  EXPECT_TRUE(contains(c->sdp, "a=control:audio\r\n"));

  // Nothing before the switch-on.
  c->readMedia(0.3);
  EXPECT_TRUE(audioPackets(c->media).empty());
  const Reply on = c->audioTransfer(true);
  ASSERT_TRUE(on.ok);
  ASSERT_EQ(on.body.size(), 20u);
  EXPECT_EQ(on.body[8], 0x32);
  EXPECT_EQ(on.body[16], 0);

  // A second and a half of sound and a sender report about it.
  const size_t wanted = static_cast<size_t>(1.5 * k.rate / k.timestampStep);
  ASSERT_TRUE(c->readMediaUntil(
      [&] { return audioPackets(c->media).size() >= wanted && !reportsOn(c->media, 3).empty(); },
      30))
      << audioPackets(c->media).size() << " packets";
  const auto packets = audioPackets(c->media);
  EXPECT_TRUE(packets.front().marker) << "the first packet starts the talk spurt";
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].payloadType, k.payloadType);
    if (k.payloadBytes > 0) {
      EXPECT_EQ(packets[i].payload.size(), k.payloadBytes);
    }
    if (i == 0) continue;
    EXPECT_EQ(static_cast<uint16_t>(packets[i - 1].seq + 1), packets[i].seq);
    EXPECT_EQ(packets[i].timestamp - packets[i - 1].timestamp, k.timestampStep) << i;
    EXPECT_EQ(packets[i].ssrc, packets[0].ssrc);
  }

  // The report pairs the recorder clock with the sound's RTP time: the newest packet's RTP time
  // maps to a moment near the report's.
  const Bytes report = reportsOn(c->media, 3).back();
  EXPECT_EQ(rdBe32(&report[4]), packets[0].ssrc);
  EXPECT_NEAR(senderReportTime(report), static_cast<double>(std::time(nullptr)), 3.0);
  const auto reportTs = rdBe32(&report[16]);
  const double apart = static_cast<int32_t>(packets.back().timestamp - reportTs) / double(k.rate);
  EXPECT_LT(std::abs(apart), 2.0);

  // Decoded, the sound is the channel's tone.
  Bytes config;
  if (k.codec == emu::AudioCodec::Aac) {
    const size_t at = c->sdp.find("config=");
    ASSERT_NE(at, std::string::npos);
    config = fromHex(c->sdp.substr(at + 7, c->sdp.find(';', at) - at - 7));
    ASSERT_FALSE(config.empty());
  }
  AudioDecoder decoder(k.decoder, k.rate, k.bitsPerCodedSample, config);
  ASSERT_TRUE(decoder.opened);
  std::vector<float> sound;
  for (const auto &p : packets) {
    const Bytes data = k.codec == emu::AudioCodec::Aac ? singleAccessUnit(p.payload) : p.payload;
    ASSERT_FALSE(data.empty());
    const auto s = decoder.decode(data);
    sound.insert(sound.end(), s.begin(), s.end());
  }
  EXPECT_EQ(decoder.errors, 0);
  ASSERT_GT(sound.size(), static_cast<size_t>(k.rate));
  // A second from the middle, past the encoders' start-up.
  const std::vector<float> window(sound.end() - k.rate, sound.end());
  const int tone = 300 + 100 * k.channel;
  EXPECT_NEAR(dominantFrequency(window, k.rate, 200, 2000, 5), tone, 10);
  // Clean: nearly all of the sound's power is the tone's (a sine's mean power is twice what the
  // filter gives per sample), not the distortion a misread bit order or a broken stream makes.
  double meanSquare = 0;
  for (const float x : window)
    meanSquare += double{x} * x;
  meanSquare /= static_cast<double>(window.size());
  const double purity = 2 * tonePower(window, k.rate, tone) / meanSquare;
  std::printf("%s: tone %d Hz holds %.4f of the power\n", k.name, tone, purity);
  EXPECT_GT(purity, 0.95);

  // Switched off, no packet follows the reply.
  ASSERT_TRUE(c->audioTransfer(false).ok);
  const size_t before = audioPackets(c->media).size();
  c->readMedia(1.0);
  EXPECT_EQ(audioPackets(c->media).size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, Sound,
    ::testing::Values(
        SoundCase{"Pcmu", emu::AudioCodec::Pcmu, 0, 0, 8000, 160, 160,
                  {"m=audio 0 RTP/AVP 0", "a=rtpmap:0 PCMU/8000"}, AV_CODEC_ID_PCM_MULAW, 8},
        SoundCase{"Pcma", emu::AudioCodec::Pcma, 5, 8, 8000, 160, 160,
                  {"m=audio 0 RTP/AVP 8", "a=rtpmap:8 PCMA/8000"}, AV_CODEC_ID_PCM_ALAW, 8},
        // RFC 3551 packs G726-32 with the first sample in the low bits of each byte.
        SoundCase{"G726", emu::AudioCodec::G726, 9, 97, 8000, 160, 80,
                  {"m=audio 0 RTP/AVP 97", "a=rtpmap:97 G726-32/8000"},
                  AV_CODEC_ID_ADPCM_G726LE, 4},
        SoundCase{"Aac", emu::AudioCodec::Aac, 15, 97, 16000, 1024, 0,
                  {"m=audio 0 RTP/AVP 97", "a=rtpmap:97 mpeg4-generic/16000/1"},
                  AV_CODEC_ID_AAC, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EmulatorTest, AacDescriptionCarriesTheHighBitRateModeAndItsConfig) {
  auto o = smallOptions();
  o.audioTrack = true;
  o.audioCodec = emu::AudioCodec::Aac;
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->handshake(true));
  const size_t at = c->sdp.find("a=fmtp:97 ");
  ASSERT_NE(at, std::string::npos) << c->sdp;
  const std::string fmtp = c->sdp.substr(at, c->sdp.find("\r\n", at) - at);
  EXPECT_TRUE(contains(fmtp, "mode=AAC-hbr")) << fmtp;
  EXPECT_TRUE(contains(fmtp, "sizelength=13; indexlength=3; indexdeltalength=3")) << fmtp;
  // AAC-LC (object type 2), 16000 Hz (index 8), mono: 00010 1000 0001 000 = 0x1408.
  EXPECT_TRUE(contains(fmtp, "config=1408")) << fmtp;
}

TEST_F(EmulatorTest, SoundIsRefusedOnPlaybackAndWithoutAnAudioTrack) {
  auto o = smallOptions();
  o.audioTrack = true;
  startEmulator(o);
  auto playback = client(0, "Playback");
  ASSERT_TRUE(playback->handshake(true));
  const Reply r = playback->audioTransfer(true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(static_cast<int8_t>(r.body[16]), -1);
  auto videoOnly = client(1);
  ASSERT_TRUE(videoOnly->handshake(false));
  const Reply v = videoOnly->audioTransfer(true);
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(static_cast<int8_t>(v.body[16]), -1);
}

namespace {

// The wall time of an RTP time, by a sender report of the same stream.
double wallOf(uint32_t ts, const Bytes &report, int rate) {
  return senderReportTime(report) + static_cast<int32_t>(ts - rdBe32(&report[16])) / double(rate);
}

} // namespace

TEST_F(EmulatorTest, AvSyncBeepsAndWhitePicturesShareTheirInstants) {
  auto o = smallOptions();
  o.audioTrack = true;
  o.audioCodec = emu::AudioCodec::Pcmu;
  o.avSync = true;
  startEmulator(o);
  auto c = client(1);
  ASSERT_TRUE(c->handshake(true));
  ASSERT_TRUE(c->liveTransfer(true).ok);
  ASSERT_TRUE(c->audioTransfer(true).ok);
  // Sound spanning three beeps (4.2 s from the first packet), with reports of both tracks.
  auto span = [&] {
    const auto p = audioPackets(c->media);
    return p.empty() ? 0.0 : static_cast<int32_t>(p.back().timestamp - p.front().timestamp) / 8000.0;
  };
  ASSERT_TRUE(c->readMediaUntil(
      [&] { return span() > 4.2 && !reportsOn(c->media, 1).empty() && !reportsOn(c->media, 3).empty(); },
      40));
  const Bytes audioReport = reportsOn(c->media, 3).back();
  const Bytes videoReport = reportsOn(c->media, 1).back();

  // Beeps in the decoded sound: where it rises from silence, and how long it lasts.
  AudioDecoder decoder(AV_CODEC_ID_PCM_MULAW, 8000, 8);
  struct Beep {
    uint32_t ts;
    double wall;
    double seconds;
  };
  std::vector<Beep> beeps;
  int quiet = 8000; // samples of silence before the current one
  for (const auto &p : audioPackets(c->media)) {
    const auto s = decoder.decode(p.payload);
    for (size_t i = 0; i < s.size(); ++i) {
      const uint32_t ts = p.timestamp + static_cast<uint32_t>(i);
      if (std::abs(s[i]) > 0.02f) {
        if (quiet >= 400) beeps.push_back({ts, wallOf(ts, audioReport, 8000), 0});
        quiet = 0;
        beeps.back().seconds = static_cast<int32_t>(ts - beeps.back().ts + 1) / 8000.0;
      } else {
        ++quiet;
      }
    }
  }
  ASSERT_GE(beeps.size(), 2u);
  for (size_t i = 0; i < beeps.size(); ++i) {
    // The beeps start at RTP time 0, 16000, 32000 ... and last 100 ms (the last may be cut).
    // (A beep's first sample is the tone's zero crossing, so it is heard from the second.)
    EXPECT_LE(beeps[i].ts % 16000, 1u) << i;
    if (i + 1 < beeps.size()) {
      EXPECT_NEAR(beeps[i].seconds, 0.1, 0.002) << i;
      EXPECT_NEAR(beeps[i + 1].wall - beeps[i].wall, 2.0, 0.001);
    }
  }

  // White pictures in the decoded video: at the same instants, by the video's own clock.
  Decoder video;
  const auto videoRtp = videoPackets(c->media);
  std::map<uint32_t, bool> whiteByTs;
  std::vector<uint32_t> frameTs;
  for (const auto &p : videoRtp) {
    if (p.marker) frameTs.push_back(p.timestamp);
  }
  size_t frameIndex = 0;
  for (auto &f : reassembleFrames(videoRtp)) {
    // Without reordering each frame gives its picture at once, so the picture has its frame's
    // timestamp.
    const auto pictures = video.decode(std::move(f));
    ASSERT_EQ(pictures.size(), 1u) << "frame " << frameIndex;
    double sum = 0;
    for (const uint8_t y : pictures[0].luma)
      sum += y;
    whiteByTs[frameTs[frameIndex]] = sum / static_cast<double>(pictures[0].luma.size()) > 200;
    ++frameIndex;
  }
  ASSERT_GT(whiteByTs.size(), 60u);
  size_t whites = 0;
  for (const auto &[ts, white] : whiteByTs) {
    const double wall = wallOf(ts, videoReport, 90000);
    bool inBeep = false;
    for (const Beep &b : beeps) {
      inBeep = inBeep || (wall >= b.wall - 0.001 && wall < b.wall + 0.1 - 0.001);
    }
    // At 30 fps the pictures at 0, 33 and 67 ms of each beep are white, and no others.
    const bool nearBeep = std::any_of(beeps.begin(), beeps.end(), [&](const Beep &b) {
      return std::abs(wall - b.wall) < 0.5;
    });
    if (nearBeep) {
      EXPECT_EQ(white, inBeep) << "picture at RTP " << ts;
    }
    if (white) {
      ++whites;
      EXPECT_LT(ts % 180000, 9000u) << "a white picture outside the first 100 ms of a beep";
    }
  }
  EXPECT_GE(whites, 3u);
}
