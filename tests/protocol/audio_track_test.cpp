// Reading a description's audio track: the codecs the sound path plays, and the lines a hostile or
// careless recorder may send instead.
#include "protocol/audio_track.h"

#include <gtest/gtest.h>

#include <string>

namespace dvr {
namespace {

// Stands in front of the audio section in each table row, so the reader has to get past a video
// section first. Its payload type 96 is also the number that the RtpmapOfAnotherTypeIsIgnored row
// maps, while that row's audio section asks for 97.
const std::string kVideo = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                           "a=control:video\r\n";

// One description and the track expected from it. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct TrackCase {
  const char *name;
  std::string audio; // the audio section after the video one
  // Unsupported means that a track is still returned, but one that does not play and carries a
  // problem text.
  AudioEncoding encoding;
  // This and the two numbers below are compared only for playable rows, so the Unsupported rows
  // fill them with 0, 0, 0.
  int payloadType;
  int clockRate;
  int channels;
};

class AudioTrackReading : public ::testing::TestWithParam<TrackCase> {};

TEST_P(AudioTrackReading, GivesTheCodecAndItsClock) {
  const TrackCase &c = GetParam();
  const auto track = readAudioTrack(kVideo + c.audio);
  // An audio section that cannot be used still gives a track. An empty optional is kept for a
  // description that has no audio section at all.
  ASSERT_TRUE(track.has_value());
  // When a row that should play comes back Unsupported, the reader's own reason is shown with the
  // mismatch. The pointer may be null, hence the empty text in its place.
  EXPECT_EQ(track->encoding, c.encoding) << (track->problem ? track->problem : "");
  EXPECT_EQ(track->playable(), c.encoding != AudioEncoding::Unsupported);
  // The codec numbers of an unusable track are not part of what is promised here, so the test
  // stops after checking that a reason is given.
  if (c.encoding == AudioEncoding::Unsupported) {
    ASSERT_NE(track->problem, nullptr);
    return;
  }
  EXPECT_EQ(track->payloadType, c.payloadType);
  EXPECT_EQ(track->clockRate, c.clockRate);
  EXPECT_EQ(track->channels, c.channels);
}

// Payload type 0 needs no rtpmap, because RTP's audio profile fixes it as PCMU at 8000 Hz, mono. A
// rtpmap without a channel count reads as one channel. The rate 4294967297 is 2^32 + 1, which
// would wrap to a harmless looking 1 in 32 bits, so it has to be refused before it is narrowed.
// The config is hex with two digits to a byte, so 2 * (kMaxAudioConfig + 1) digits are exactly one
// byte too many.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioTrackReading,
    ::testing::Values(
        TrackCase{"StaticPcmuWithoutRtpmap", "m=audio 0 RTP/AVP 0\r\na=control:audio\r\n",
                  AudioEncoding::Pcmu, 0, 8000, 1},
        TrackCase{"StaticPcmaWithRtpmap", "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n",
                  AudioEncoding::Pcma, 8, 8000, 1},
        TrackCase{"G726Dynamic", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/8000\r\n",
                  AudioEncoding::G726_32, 97, 8000, 1},
        TrackCase{"LowerCaseEncodingAndBareNewlines",
                  "m=audio 0 RTP/AVP 98\na=rtpmap:98 pcmu/16000/2\n", AudioEncoding::Pcmu, 98,
                  16000, 2},
        TrackCase{"AacHbr",
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000/1\r\n"
                  "a=fmtp:97 streamtype=5; profile-level-id=15; mode=AAC-hbr; config=1408; "
                  "sizelength=13; indexlength=3; indexdeltalength=3\r\n",
                  AudioEncoding::AacGeneric, 97, 16000, 1},
        TrackCase{"RtpmapOfAnotherTypeIsIgnored",
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:96 PCMU/8000\r\n", AudioEncoding::Unsupported,
                  0, 0, 0},
        TrackCase{"HugeClockRate", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/4294967297\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"ZeroClockRate", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/0\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"NegativeChannels", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/8000/-1\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"PayloadTypeAbove127", "m=audio 0 RTP/AVP 300\r\n", AudioEncoding::Unsupported, 0,
                  0, 0},
        TrackCase{"NoPayloadType", "m=audio 0\r\n", AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"RtpmapWithoutRate", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"G726AtAnotherRate", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/16000\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"UnknownEncoding", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 opus/48000/2\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"AacWithoutFmtp", "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"AacWithoutConfig",
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\n"
                  "a=fmtp:97 mode=AAC-hbr; sizelength=13; indexlength=3\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"AacOverlongConfig",
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\n"
                  "a=fmtp:97 mode=AAC-hbr; sizelength=13; config=" +
                      std::string(2 * (kMaxAudioConfig + 1), 'a') + "\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"AacConfigNotHex",
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\n"
                  "a=fmtp:97 mode=AAC-hbr; sizelength=13; config=14zz\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"AacSizeLengthWiderThan16",
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\n"
                  "a=fmtp:97 mode=AAC-hbr; config=1408; sizelength=99999999999\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0},
        TrackCase{"AacOtherMode",
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\n"
                  "a=fmtp:97 mode=CELP-vbr; config=1408; sizelength=6\r\n",
                  AudioEncoding::Unsupported, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// No audio gives an empty optional, which callers can tell from a track that is there but
// Unsupported.
TEST(AudioTrack, ADescriptionWithoutAudioHasNone) {
  EXPECT_FALSE(readAudioTrack(kVideo).has_value());
  EXPECT_FALSE(readAudioTrack("").has_value());
  // "m=audio" inside another line is no media line.
  EXPECT_FALSE(readAudioTrack(kVideo + "a=x-note:m=audio 0 RTP/AVP 0\r\n").has_value());
}

// The codec name, the mode and the spacing after the semicolons all differ from the AacHbr row, so
// this also shows that letter case and blanks do not matter. The hex text 1210 becomes the two
// bytes 0x12 and 0x10.
TEST(AudioTrack, AacKeepsItsConfigAndFieldWidths) {
  const auto track = readAudioTrack(kVideo + "m=audio 0 RTP/AVP 97\r\n"
                                             "a=rtpmap:97 MPEG4-GENERIC/44100/2\r\n"
                                             "a=fmtp:97 mode=aac-lbr;config=1210;sizelength=6;"
                                             "indexlength=2;indexdeltalength=2\r\n");
  // An empty optional must stop the test here, since the lines below go through the pointer.
  ASSERT_TRUE(track && track->playable());
  // The length comes first, because the config bytes are only meaningful up to it.
  ASSERT_EQ(track->configLength, 2u);
  EXPECT_EQ(track->config[0], 0x12);
  EXPECT_EQ(track->config[1], 0x10);
  EXPECT_EQ(track->sizeLength, 6);
  EXPECT_EQ(track->indexLength, 2);
  EXPECT_EQ(track->indexDeltaLength, 2);
  EXPECT_EQ(track->channels, 2);
  EXPECT_EQ(track->clockRate, 44100);
}

// All three sections use payload type 97 but map it to different codecs. Only the middle one says
// PCMA, so H264 leaking in from the section before, or PCMU from the one after, would change the
// result.
TEST(AudioTrack, OnlyTheAudioSectionsAttributesCount) {
  // The video section's rtpmap for the same number must not be read as the sound's.
  const auto track = readAudioTrack("m=video 0 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"
                                    "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMA/8000\r\n"
                                    "m=application 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/8000\r\n");
  ASSERT_TRUE(track.has_value());
  EXPECT_EQ(track->encoding, AudioEncoding::Pcma);
}

} // namespace
} // namespace dvr
