/*
 * Checks the per-channel frame queues and the key frame detection they depend on. Frames made by
 * frameOf go in through put and come out through take, while queuedBytes, keyFrameGate and the
 * drop counters show what happened in between. The recurring theme is the gate: it is closed at
 * the start of a session and again after an overflow or an overlong frame, and frames are then
 * discarded on reading until a key frame comes.
 */
#include "media/stream_buffer.h"
#include "media/stream_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace dvr {
namespace {

using Bytes = std::vector<uint8_t>;

// A frame whose first NAL unit has the given type, filled up to `length` bytes with a marker byte.
Bytes frameOf(int nalType, int length, uint8_t fill) {
  Bytes f(static_cast<size_t>(length), fill);
  // Below 5 bytes there is no room for a start code and NAL header, so such a frame is filler
  // alone.
  if (length >= 5) {
    f[0] = 0;
    f[1] = 0;
    f[2] = 0;
    f[3] = 1;
    f[4] = static_cast<uint8_t>(0x60 | nalType);
  }
  return f;
}

class FrameBuffersTest : public ::testing::Test {
protected:
  FrameBuffersTest() {
    buffers.setStats(&stats);
    buffers.resetSession();
  }
  void put(int ch, const Bytes &frame, int64_t arrival = 0) {
    _STREAM_MGR h;
    h.channel = ch;
    h.length = static_cast<int32_t>(frame.size());
    h.data = frame.data();
    h.arrivalNs = arrival;
    buffers.setVideoData(h, frame.data());
  }
  // Takes one frame; nullopt-like empty result with rc -1.
  int32_t take(int ch, Bytes &out, _STREAM_MGR *header = nullptr) {
    _STREAM_MGR h;
    h.channel = ch;
    const int32_t rc = buffers.getVideoData(h, output.get(), kMaxFrameLength);
    // The length is used only when rc is 0; a failed read leaves out empty, so no earlier frame
    // can be mistaken for a new one.
    out.assign(output.get(), output.get() + (rc == 0 ? h.length : 0));
    if (header != nullptr) {
      *header = h;
    }
    return rc;
  }

  // Declared before buffers, which holds its address, so that it is built first and destroyed
  // last.
  StreamStats stats;
  FrameBuffers buffers;
  std::unique_ptr<uint8_t[]> output = std::make_unique<uint8_t[]>(kMaxFrameLength);
};

TEST_F(FrameBuffersTest, NothingIsAllocatedBeforeTheFirstFrame) {
  Bytes out;
  EXPECT_EQ(take(4, out), -1);
  EXPECT_FALSE(buffers.hasStorage(4));
  put(4, frameOf(7, 20, 1));
  EXPECT_TRUE(buffers.hasStorage(4));
  EXPECT_FALSE(buffers.hasStorage(5));
  buffers.resetSession();
  EXPECT_FALSE(buffers.hasStorage(4));
}

// Each frame the gate refuses uses up one read that returns -1, hence two failures before the SPS
// frame. An IDR slice (type 5) without an SPS does not open the gate. The final -1 comes from an
// empty queue and leaves droppedGate at 2.
TEST_F(FrameBuffersTest, GateDropsFramesUntilAKeyFrameThenReturnsAllInOrder) {
  put(0, frameOf(1, 30, 1));
  put(0, frameOf(5, 30, 2));
  put(0, frameOf(7, 40, 3), 777); // SPS first: a key frame
  put(0, frameOf(1, 50, 4));
  put(0, frameOf(1, 60, 5));
  put(0, frameOf(6, 70, 6)); // SEI first: also a key frame
  Bytes out;
  EXPECT_EQ(take(0, out), -1);
  EXPECT_EQ(take(0, out), -1);
  _STREAM_MGR h;
  ASSERT_EQ(take(0, out, &h), 0);
  EXPECT_EQ(out, frameOf(7, 40, 3));
  EXPECT_EQ(h.channel, 0);
  EXPECT_EQ(h.length, 40);
  EXPECT_EQ(h.arrivalNs, 777);
  ASSERT_EQ(take(0, out), 0);
  EXPECT_EQ(out, frameOf(1, 50, 4));
  ASSERT_EQ(take(0, out), 0);
  EXPECT_EQ(out, frameOf(1, 60, 5));
  ASSERT_EQ(take(0, out), 0);
  EXPECT_EQ(out, frameOf(6, 70, 6));
  EXPECT_EQ(take(0, out), -1); // empty: never returned twice
  EXPECT_EQ(buffers.queuedBytes(0), 0);
  EXPECT_EQ(stats.snapshot(0).droppedGate, 2u);
}

TEST_F(FrameBuffersTest, FrameWithoutStartCodeIsDroppedByTheGate) {
  Bytes raw(20, 0x07);
  put(1, raw);
  put(1, frameOf(7, 10, 9));
  Bytes out;
  EXPECT_EQ(take(1, out), -1);
  EXPECT_EQ(take(1, out), 0);
}

TEST_F(FrameBuffersTest, FillOfExactlyTheMarkIsKept) {
  const int full = kStreamMgrSize + kMaxFrameLength; // 524,288 bytes per entry
  // Guards the arithmetic below: three longest frames with their headers must add up to the mark
  // exactly, or the test would miss the boundary.
  ASSERT_EQ(3 * full, media::kStreamOverflowMark);
  put(2, frameOf(7, kMaxFrameLength, 1));
  put(2, frameOf(1, kMaxFrameLength, 2));
  put(2, frameOf(1, kMaxFrameLength, 3));
  EXPECT_EQ(buffers.queuedBytes(2), media::kStreamOverflowMark);
  EXPECT_EQ(stats.snapshot(2).droppedOverflow, 0u);
  Bytes out;
  for (uint8_t fill = 1; fill <= 3; ++fill) {
    ASSERT_EQ(take(2, out), 0);
    EXPECT_EQ(out, frameOf(fill == 1 ? 7 : 1, kMaxFrameLength, fill));
  }
}

TEST_F(FrameBuffersTest, FillOfOneByteAboveTheMarkFlushesEverythingAndSetsTheGate) {
  put(3, frameOf(7, 10, 9));
  Bytes out;
  ASSERT_EQ(take(3, out), 0); // the key frame opens the gate
  // With a header of H bytes and a longest frame of M, the three entries take (H + M) + (H + M) +
  // M, which is the mark less H. The one-byte frame then adds H + 1. All four count as dropped:
  // the three queued ones and the one that did not fit.
  put(3, frameOf(1, kMaxFrameLength, 1));
  put(3, frameOf(1, kMaxFrameLength, 2));
  put(3, frameOf(1, kMaxFrameLength - kStreamMgrSize, 3));
  ASSERT_EQ(buffers.queuedBytes(3), media::kStreamOverflowMark - kStreamMgrSize);
  put(3, frameOf(1, 1, 4)); // a 25-byte entry: the fill would be the mark + 1
  EXPECT_EQ(buffers.queuedBytes(3), 0);
  EXPECT_TRUE(buffers.keyFrameGate(3));
  EXPECT_EQ(stats.snapshot(3).droppedOverflow, 4u);
  // After the flush the next frame taken out must be a key frame again.
  put(3, frameOf(1, 100, 6));
  put(3, frameOf(7, 100, 7));
  EXPECT_EQ(take(3, out), -1);
  ASSERT_EQ(take(3, out), 0);
  EXPECT_EQ(out, frameOf(7, 100, 7));
}

TEST_F(FrameBuffersTest, FrameLongerThanTheHeadRoomIsRefusedAndSetsTheGate) {
  put(6, frameOf(7, 10, 1));
  Bytes out;
  // Reading a key frame first opens the gate; otherwise the closed gate checked at the end would
  // prove nothing.
  ASSERT_EQ(take(6, out), 0);
  ASSERT_FALSE(buffers.keyFrameGate(6));
  put(6, frameOf(1, kMaxFrameLength + 1, 2));
  EXPECT_EQ(buffers.queuedBytes(6), 0);
  EXPECT_TRUE(buffers.keyFrameGate(6));
  EXPECT_EQ(stats.snapshot(6).droppedTooLong, 1u);
}

TEST_F(FrameBuffersTest, ReaderWithAShortBufferDropsTheFrameInsteadOfWritingPastIt) {
  put(7, frameOf(7, 200, 1));
  // Also a key frame, so it can be read whether or not the drop before it closed the gate. Getting
  // it on the second read shows that the oversized frame was removed, not left to block the queue.
  put(7, frameOf(7, 50, 2));
  _STREAM_MGR h;
  h.channel = 7;
  std::vector<uint8_t> small(100, 0xEE);
  EXPECT_EQ(buffers.getVideoData(h, small.data(), 100), -1);
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0xEE));
  EXPECT_EQ(buffers.getVideoData(h, small.data(), 100), 0);
  EXPECT_EQ(h.length, 50);
}

TEST_F(FrameBuffersTest, BlockedReaderWakesForAFrameOrAWakeCall) {
  std::thread writer([&] {
    // The delay gives the main thread time to block before the frame arrives. Both threads capture
    // the fixture by reference and are joined before the test ends. The second half uses another
    // channel, so the frame still queued on 8 cannot satisfy its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    put(8, frameOf(7, 10, 1));
  });
  EXPECT_TRUE(buffers.waitForVideoData(8, std::chrono::seconds(10)));
  writer.join();
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    buffers.wake(9);
  });
  EXPECT_FALSE(buffers.waitForVideoData(9, std::chrono::seconds(10)));
  waker.join();
}

// One input with its expected result; where rc is -1, key merely fixes the preset value that must
// survive the call.
struct CodecTypeCase {
  Bytes bytes;
  int32_t rc;
  bool key;
};

TEST(GetCodecType, ClassifiesTheLeadingNalUnits) {
  // The data must open with a 4-byte start code followed by a type byte; later units may have
  // 3-byte codes. An SEI in first place makes a key frame by itself, but behind a delimiter an SPS
  // must follow before any slice.
  const std::vector<CodecTypeCase> cases = {
      {{0, 0, 0, 1, 0x67}, 2, true},  {{0, 0, 0, 1, 0x06}, 2, true},
      {{0, 0, 0, 1, 0x65}, 2, false}, {{0, 0, 0, 1, 0x41}, 2, false},
      {{0, 0, 0, 1, 0x68}, 2, false}, {{0, 0, 1, 0x67, 0}, -1, false},
      {{0, 0, 0, 1}, -1, false},
      // Behind an access unit delimiter (and an SEI) an SPS still makes a key frame; an SPS only
      // after the first slice, or none, does not.
      {{0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x67, 0x42}, 2, true},
      {{0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x67, 0x42}, 2, true},
      {{0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x41, 0x9a}, 2, false},
      {{0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x65, 0x88, 0, 0, 0, 1, 0x67, 0x42}, 2, false},
      {{0, 0, 0, 1, 0x09, 0x00, 0x01, 0x67}, 2, false}, // no start code in front of the 0x67
  };
  for (const CodecTypeCase &c : cases) {
    bool key = !c.key; // must be overwritten when rc is 2
    EXPECT_EQ(getCodecType(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), key), c.rc);
    if (c.rc == 2) {
      EXPECT_EQ(key, c.key);
    } else {
      EXPECT_EQ(key, !c.key); // untouched
    }
  }
}

} // namespace
} // namespace dvr
