// Skipping frames when a live decoder falls behind: what a frame is, and which frames go.

#include "media/frame_skipper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace dvr {
namespace {

// An Annex B frame of NAL units given by their header bytes (nal_ref_idc << 5 | type), each with a
// little payload; `shortCodes` uses 3-byte start codes.
std::vector<uint8_t> frame(std::initializer_list<uint8_t> headers, bool shortCodes = false) {
  std::vector<uint8_t> out;
  for (uint8_t h : headers) {
    if (!shortCodes) {
      out.push_back(0);
    }
    out.insert(out.end(), {0, 0, 1, h, 0x88, 0x84, 0x21, 0xA0});
  }
  return out;
}

constexpr uint8_t kSps = 0x67, kPps = 0x68, kSei = 0x06, kAud = 0x09, kIdr = 0x65;
constexpr uint8_t kRefSlice = 0x41;    // nal_ref_idc 2
constexpr uint8_t kNonRefSlice = 0x01; // nal_ref_idc 0: no other frame refers to it

struct KindCase {
  const char *what;
  std::vector<uint8_t> bytes;
  bool key;
  bool reference;
};

TEST(FrameKind, ReadsKeyAndReferenceFromTheNalHeaders) {
  const KindCase cases[] = {
      {"SPS, PPS, IDR", frame({kSps, kPps, kIdr}), true, true},
      {"SEI first", frame({kSei, kRefSlice}), true, true},
      {"IDR after an access unit delimiter", frame({kAud, kIdr}), true, true},
      {"reference P slice", frame({kRefSlice}), false, true},
      {"non-reference slice", frame({kNonRefSlice}), false, false},
      {"delimiter, then a non-reference slice", frame({kAud, kNonRefSlice}), false, false},
      {"two slices, the second referenced", frame({kNonRefSlice, kRefSlice}), false, true},
      {"two non-reference slices", frame({kNonRefSlice, kNonRefSlice}), false, false},
      {"3-byte start codes", frame({kAud, kNonRefSlice}, true), false, false},
      {"parameter sets only", frame({kPps}), false, true},
      {"no start code", {0x41, 0x9A, 0x00, 0x00}, false, true},
      {"empty", {}, false, true},
  };
  for (const KindCase &c : cases) {
    const FrameKind k = frameKind(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(k.key, c.key) << c.what;
    EXPECT_EQ(k.reference, c.reference) << c.what;
  }
}

struct Step {
  std::vector<uint8_t> bytes;
  int ageMs;
  bool newerWaiting;
  int screenBehindMs; // how long the channel's tile has held an unpainted picture
  bool decoded;
};

TEST(FrameSkipper, SkipsNonReferenceFramesFirstThenUpToTheNextKeyFrame) {
  const std::vector<uint8_t> key = frame({kSps, kPps, kIdr});
  const std::vector<uint8_t> p = frame({kRefSlice});
  const std::vector<uint8_t> b = frame({kNonRefSlice});
  const Step steps[] = {
      {key, 5, true, 0, true},   // on time: everything is decoded
      {p, 20, true, 0, true},    //
      {b, 49, true, 0, true},    // a non-reference frame just within its limit
      {b, 60, true, 0, false},   // late: skipped, nothing refers to it
      {b, 60, false, 0, true},   // as late, but the newest frame there is: the present
      {p, 60, true, 0, true},    // late, but frames after it refer to it
      {p, 119, true, 0, true},   //
      {p, 500, false, 0, true},  // very old, but the newest frame there is
      {p, 130, true, 0, false},  // too late: the rest of the group goes
      {b, 0, false, 0, false},   // on time again, but its references are gone
      {p, 0, false, 0, false},   //
      {key, 400, true, 0, true}, // a key frame is decoded however late
      {p, 10, true, 0, true},    // and the group goes on
      {key, 200, true, 0, true}, // a late key frame does not start a skip
      // The decoder keeps up but the screen does not: the same limits on how long it lags.
      {b, 5, false, 60, false},   //
      {p, 5, false, 60, true},    //
      {p, 5, false, 130, false},  // the rest of the group goes
      {p, 5, false, 0, false},    //
      {key, 5, false, 300, true}, //
  };
  FrameSkipper skipper;
  int n = 0;
  for (const Step &s : steps) {
    EXPECT_EQ(skipper.decode(s.bytes.data(), static_cast<int>(s.bytes.size()),
                             int64_t{s.ageMs} * 1'000'000, s.newerWaiting, 1.0,
                             int64_t{s.screenBehindMs} * 1'000'000),
              s.decoded)
        << "step " << n;
    ++n;
  }
  EXPECT_FALSE(skipper.waitingForKeyFrame());
  skipper.decode(p.data(), static_cast<int>(p.size()), 1'000'000'000, true);
  EXPECT_TRUE(skipper.waitingForKeyFrame());
  skipper.reset();
  EXPECT_TRUE(skipper.decode(p.data(), static_cast<int>(p.size()), 0, false));
}

TEST(FrameSkipper, LateScaleStretchesAndShrinksTheLimits) {
  const std::vector<uint8_t> b = frame({kNonRefSlice});
  const std::vector<uint8_t> p = frame({kRefSlice});
  struct Case {
    double scale;
    const std::vector<uint8_t> *bytes;
    int ageMs;
    bool decoded;
  };
  const Case cases[] = {
      {1.0, &b, 45, true},  {0.5, &b, 45, false}, // a channel ahead of the others gives up sooner
      {1.5, &b, 70, true},  {1.0, &b, 70, false}, // a starved one holds on longer
      {1.5, &p, 170, true}, {1.0, &p, 170, false},
  };
  for (const Case &c : cases) {
    FrameSkipper skipper;
    EXPECT_EQ(skipper.decode(c.bytes->data(), static_cast<int>(c.bytes->size()),
                             int64_t{c.ageMs} * 1'000'000, true, c.scale),
              c.decoded)
        << c.scale << " at " << c.ageMs << " ms";
  }
}

} // namespace
} // namespace dvr
