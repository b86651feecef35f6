#include "media/frame_skipper.h"
#include "media/stream_buffer.h"
#include "media/stream_stats.h"
#include "media/video_codec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace dvr {
namespace {

using Bytes = std::vector<uint8_t>;

// An H.265 Annex B frame of NAL units of the given types (two-byte headers, a few body bytes).
Bytes hevcFrame(std::initializer_list<int> types) {
  Bytes f;
  for (const int type : types) {
    f.insert(f.end(), {0, 0, 0, 1, static_cast<uint8_t>(type << 1), 0x01, 0xAF, 0x42, 0x17});
  }
  return f;
}

// An H.264 Annex B frame of NAL units of the given header bytes.
Bytes avcFrame(std::initializer_list<uint8_t> headers) {
  Bytes f;
  for (const uint8_t header : headers) {
    f.insert(f.end(), {0, 0, 0, 1, header, 0x88, 0x84, 0x21});
  }
  return f;
}

// The start of a JPEG picture (SOI, APP0): no start codes, no NAL units.
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01};

constexpr int kVps = 32, kSps = 33, kPps = 34, kAud = 35, kPrefixSei = 39;
constexpr int kTrailN = 0, kTrailR = 1, kRaslN = 8, kIdrWRadl = 19, kIdrNLp = 20, kCra = 21,
              kBlaWLp = 16;

TEST(VideoCodec, KeyFrameRuleOfEachCodec) {
  struct Case {
    const char *what;
    VideoCodec codec;
    Bytes frame;
    bool key;
  };
  const Case cases[] = {
      // H.264 keeps the recorder's rule: an SEI first, or an SPS before the first slice.
      {"h264 SEI first", VideoCodec::H264, avcFrame({0x06, 0x65}), true},
      {"h264 SPS PPS IDR", VideoCodec::H264, avcFrame({0x67, 0x68, 0x65}), true},
      {"h264 AUD SPS PPS IDR", VideoCodec::H264, avcFrame({0x09, 0x67, 0x68, 0x65}), true},
      {"h264 IDR alone", VideoCodec::H264, avcFrame({0x65}), false},
      {"h264 P slice", VideoCodec::H264, avcFrame({0x41}), false},
      {"h264 JPEG bytes", VideoCodec::H264, kJpeg, false},
      // H.265: an IRAP picture, or a VPS/SPS before the first slice.
      {"h265 IDR_W_RADL", VideoCodec::H265, hevcFrame({kIdrWRadl}), true},
      {"h265 IDR_N_LP", VideoCodec::H265, hevcFrame({kIdrNLp}), true},
      {"h265 CRA", VideoCodec::H265, hevcFrame({kCra}), true},
      {"h265 BLA", VideoCodec::H265, hevcFrame({kBlaWLp}), true},
      {"h265 VPS SPS PPS IDR", VideoCodec::H265, hevcFrame({kVps, kSps, kPps, kIdrWRadl}), true},
      {"h265 AUD VPS first", VideoCodec::H265, hevcFrame({kAud, kVps, kTrailR}), true},
      {"h265 SPS before a trailing slice", VideoCodec::H265, hevcFrame({kSps, kTrailR}), true},
      {"h265 SEI trailing slice", VideoCodec::H265, hevcFrame({kPrefixSei, kTrailR}), false},
      {"h265 trailing slice", VideoCodec::H265, hevcFrame({kTrailR}), false},
      {"h265 SPS after the slice", VideoCodec::H265, hevcFrame({kTrailR, kSps}), false},
      {"h265 JPEG bytes", VideoCodec::H265, kJpeg, false},
      // MJPEG: every picture stands alone.
      {"mjpeg picture", VideoCodec::Mjpeg, kJpeg, true},
      {"mjpeg empty", VideoCodec::Mjpeg, {}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isKeyFrame(c.codec, c.frame.data(), static_cast<int32_t>(c.frame.size())), c.key)
        << c.what;
  }
}

TEST(VideoCodec, HevcFrameKindTellsSubLayerNonReferencePictures) {
  struct Case {
    Bytes frame;
    bool key;
    bool reference;
  };
  const Case cases[] = {
      {hevcFrame({kTrailN}), false, false},
      {hevcFrame({kRaslN}), false, false},
      {hevcFrame({kTrailR}), false, true},
      {hevcFrame({kTrailN, kTrailR}), false, true},
      {hevcFrame({kCra}), true, true},
      {hevcFrame({kVps, kSps, kPps}), true, true}, // no slice: kept for what it carries
  };
  for (const Case &c : cases) {
    const FrameKind kind =
        frameKindOf(VideoCodec::H265, c.frame.data(), static_cast<int>(c.frame.size()));
    EXPECT_EQ(kind.key, c.key);
    EXPECT_EQ(kind.reference, c.reference);
  }
}

TEST(VideoCodec, LateFramesAreSkippedByEachCodecsRule) {
  constexpr int64_t kLateForReferences = 80'000'000; // past 50 ms, not 120 ms
  constexpr int64_t kLateForGroups = 200'000'000;
  const auto decode = [](FrameSkipper &s, const Bytes &f, int64_t age) {
    return s.decode(f.data(), static_cast<int>(f.size()), age, true);
  };
  // MJPEG: a late picture goes alone; the next one on time is decoded, no key frame awaited.
  FrameSkipper mjpeg(FrameSkipper::kLiveLimits, VideoCodec::Mjpeg);
  EXPECT_FALSE(decode(mjpeg, kJpeg, kLateForGroups));
  EXPECT_FALSE(mjpeg.waitingForKeyFrame());
  EXPECT_TRUE(decode(mjpeg, kJpeg, 0));

  // H.265: a late sub-layer non-reference picture goes alone, a late reference one is kept
  // until the group limit, after which everything up to the next IRAP picture goes.
  FrameSkipper hevc(FrameSkipper::kLiveLimits, VideoCodec::H265);
  EXPECT_FALSE(decode(hevc, hevcFrame({kTrailN}), kLateForReferences));
  EXPECT_TRUE(decode(hevc, hevcFrame({kTrailR}), kLateForReferences));
  EXPECT_FALSE(decode(hevc, hevcFrame({kTrailR}), kLateForGroups));
  EXPECT_TRUE(hevc.waitingForKeyFrame());
  EXPECT_FALSE(decode(hevc, hevcFrame({kTrailR}), 0));
  EXPECT_TRUE(decode(hevc, hevcFrame({kCra}), kLateForGroups));
  EXPECT_FALSE(hevc.waitingForKeyFrame());
}

TEST(VideoCodec, FrameBufferGateOpensByTheChannelsCodecAndSessionStartMakesItH264Again) {
  StreamStats stats;
  FrameBuffers buffers;
  buffers.setStats(&stats);
  buffers.resetSession();
  auto out = std::make_unique<uint8_t[]>(kMaxFrameLength);
  const auto put = [&](int ch, const Bytes &f) {
    _STREAM_MGR h;
    h.channel = ch;
    h.length = static_cast<int32_t>(f.size());
    buffers.setVideoData(h, f.data());
  };
  const auto take = [&](int ch) {
    _STREAM_MGR h;
    h.channel = ch;
    return buffers.getVideoData(h, out.get(), kMaxFrameLength);
  };

  buffers.setCodec(0, VideoCodec::H265);
  buffers.setCodec(1, VideoCodec::Mjpeg);
  put(0, hevcFrame({kTrailR}));
  put(0, hevcFrame({kCra}));
  put(0, hevcFrame({kTrailR}));
  put(1, kJpeg);
  put(2, kJpeg); // channel 2 stays H.264: a JPEG picture cannot open its gate
  EXPECT_EQ(take(0), -1);
  EXPECT_EQ(take(0), 0);
  EXPECT_EQ(take(0), 0);
  EXPECT_EQ(take(1), 0);
  EXPECT_EQ(take(2), -1);
  EXPECT_EQ(stats.snapshot(0).droppedGate, 1u);
  EXPECT_EQ(stats.snapshot(2).droppedGate, 1u);

  buffers.resetSession();
  put(0, hevcFrame({kCra}));
  put(0, avcFrame({0x67, 0x68, 0x65}));
  EXPECT_EQ(take(0), -1); // H.264 again: an H.265 IRAP picture is no H.264 key frame
  EXPECT_EQ(take(0), 0);
}

} // namespace
} // namespace dvr
