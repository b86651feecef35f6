/*
 * Queues coded frames per channel between a writer calling setVideoData and a reader calling
 * getVideoData. An entry is a fixed-size header plus the frame bytes, appended at `end` and taken
 * from the front. The key-frame gate m_bIFrame closes on a reset, a codec change, an overflow or
 * an over-long frame, and opens when getVideoData takes out a key frame. The reader can sleep in
 * waitForVideoData between frames, and drops are reported to the statistics after the channel's
 * lock is released.
 */
#include "media/stream_buffer.h"

#include "media/stream_stats.h"
#include "protocol/dvr_log.h"
#include "protocol/wire_bytes.h"

#include <cstring>
#include <new>

namespace dvr {

namespace {

// Fields go to fixed little-endian offsets, so the stored layout does not depend on struct padding
// or pointer size. An arrivalNs of 0x100000002 puts 2 at offset 16 and 1 at offset 20.
void putEntryHeader(uint8_t *p, const _STREAM_MGR &h) {
  wire::putLe32(p, static_cast<uint32_t>(h.reserved));
  wire::putLe32(p + 4, static_cast<uint32_t>(h.length));
  wire::putLe32(p + 8, static_cast<uint32_t>(h.channel));
  wire::putLe32(p + 12, 0);
  const auto arrival = static_cast<uint64_t>(h.arrivalNs);
  wire::putLe32(p + 16, static_cast<uint32_t>(arrival));
  wire::putLe32(p + 20, static_cast<uint32_t>(arrival >> 32));
}

_STREAM_MGR getEntryHeader(const uint8_t *p) {
  _STREAM_MGR h;
  h.reserved = static_cast<int32_t>(wire::getLe32(p));
  h.length = static_cast<int32_t>(wire::getLe32(p + 4));
  h.channel = static_cast<int32_t>(wire::getLe32(p + 8));
  h.data = nullptr;
  // Both halves are widened to 64 bits first, because shifting a 32-bit value by 32 is undefined.
  h.arrivalNs = static_cast<int64_t>(static_cast<uint64_t>(wire::getLe32(p + 16)) |
                                     (static_cast<uint64_t>(wire::getLe32(p + 20)) << 32));
  return h;
}

} // namespace

FrameBuffers::Channel *FrameBuffers::channel(int ch) {
  return ch >= 0 && ch < media::kChannels ? &m_channels[ch] : nullptr;
}

const FrameBuffers::Channel *FrameBuffers::channel(int ch) const {
  return ch >= 0 && ch < media::kChannels ? &m_channels[ch] : nullptr;
}

void FrameBuffers::resetSession() {
  for (Channel &c : m_channels) {
    std::lock_guard guard(c.lock);
    // Assigning a fresh buffer record frees the storage, so the next setVideoData allocates again.
    c.m_stBuffer = _STREAM_BUFFER{};
    c.m_bIFrame = true;
    c.codec = VideoCodec::H264;
    c.entries = 0;
  }
}

void FrameBuffers::restartKeepingStorage() {
  for (Channel &c : m_channels) {
    std::lock_guard guard(c.lock);
    // Moving the offsets back is enough to empty the queue; old bytes stay in memory until later
    // frames overwrite them.
    c.m_stBuffer.begin = 0;
    c.m_stBuffer.end = 0;
    c.m_stBuffer.bufCount = 0;
    c.m_bIFrame = true;
    c.codec = VideoCodec::H264;
    c.entries = 0;
  }
}

void FrameBuffers::setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) {
  Channel *c = channel(header.channel);
  // A negative length must stop here, since the cast to size_t before memcpy would turn it into a
  // huge count.
  if (c == nullptr || header.length < 0 || (header.length > 0 && bytes == nullptr)) {
    dvr_log("[ ch:%d ] setVideoData: invalid frame of %d bytes dropped\n", header.channel,
            header.length);
    return;
  }
  std::unique_lock guard(c->lock);
  _STREAM_BUFFER &sb = c->m_stBuffer;
  // This test has to come before the copy, because the overflow mark is checked only once the
  // bytes are written.
  if (header.length > kMaxFrameLength) {
    // The entry would run past the head-room above the mark (or the decoder's input).
    c->m_bIFrame = true;
    guard.unlock();
    dvr_log("[ ch:%d ] frame of %d bytes too long, dropped\n", header.channel, header.length);
    if (m_stats != nullptr) {
      m_stats->countDroppedTooLong(header.channel);
    }
    return;
  }
  if (!sb.buffer) {
    try {
      sb.buffer = std::make_unique_for_overwrite<uint8_t[]>(media::kStreamStorageSize);
    } catch (const std::bad_alloc &) {
      return; // the frame is lost; the next call tries again
    }
    sb.begin = 0;
    sb.end = 0;
  }
  // Earlier calls leave `end` at or below the overflow mark, so this entry may run past the mark
  // but stays within the head-room.
  uint8_t *entry = sb.buffer.get() + sb.end;
  putEntryHeader(entry, header);
  if (header.length > 0) {
    std::memcpy(entry + kStreamMgrSize, bytes, static_cast<size_t>(header.length));
  }
  sb.end += kStreamMgrSize + header.length;
  ++c->entries;

  if (sb.end > media::kStreamOverflowMark) {
    // The frame just appended is already counted: three queued frames plus one that crosses the
    // mark report 4 flushed.
    const uint64_t flushed = static_cast<uint64_t>(c->entries);
    sb.begin = 0;
    sb.end = 0;
    c->entries = 0;
    c->m_bIFrame = true;
    guard.unlock();
    if (m_stats != nullptr) {
      m_stats->countDroppedOverflow(header.channel, flushed);
    }
    return;
  }
  guard.unlock();
  c->ready.notify_one();
}

// The oldest entry leaves the queue whatever the result, and `header` is overwritten with its
// fields. A return of -1 therefore does not prove that the queue is empty.
int32_t FrameBuffers::getVideoData(_STREAM_MGR &header, uint8_t *out, int32_t outCapacity) {
  const int ch = header.channel;
  Channel *c = channel(ch);
  if (c == nullptr) {
    return -1;
  }
  std::unique_lock guard(c->lock);
  _STREAM_BUFFER &sb = c->m_stBuffer;
  if (!sb.buffer || sb.end - sb.begin < 1) {
    return -1;
  }
  const uint8_t *entry = sb.buffer.get() + sb.begin;
  header = getEntryHeader(entry);
  const int32_t length = header.length;
  const bool fits = length <= outCapacity && out != nullptr;
  if (fits && length > 0) {
    std::memcpy(out, entry + kStreamMgrSize, static_cast<size_t>(length));
  }

  // Moves the remaining entries down so that `begin` is 0 between calls. With 300 bytes queued and
  // a 100-byte frame in front, `begin` becomes 124, 176 bytes move and `end` becomes 176. The
  // ranges can overlap, hence memmove.
  sb.begin += kStreamMgrSize + length;
  std::memmove(sb.buffer.get(), sb.buffer.get() + sb.begin, static_cast<size_t>(sb.end - sb.begin));
  sb.end -= sb.begin;
  sb.begin = 0;
  --c->entries;

  if (!fits) {
    // setVideoData keeps entries within kMaxFrameLength, so only a caller with a short buffer
    // lands here; the frame cannot be decoded, so the next one must be a key frame again.
    c->m_bIFrame = true;
    return -1;
  }
  if (c->m_bIFrame) {
    // The key frame that opens the gate is itself delivered, while other frames are used up and
    // counted as dropped.
    if (isKeyFrame(c->codec, out, length)) {
      c->m_bIFrame = false;
      return 0;
    }
    guard.unlock();
    if (m_stats != nullptr) {
      m_stats->countDroppedGate(ch);
    }
    return -1;
  }
  return 0;
}

// Frames already queued stay there and are judged by the new codec when getVideoData takes them
// out.
void FrameBuffers::setCodec(int ch, VideoCodec codec) {
  Channel *c = channel(ch);
  if (c == nullptr) {
    return;
  }
  std::lock_guard guard(c->lock);
  c->codec = codec;
  c->m_bIFrame = true;
}

void FrameBuffers::closeKeyFrameGate(int ch) {
  Channel *c = channel(ch);
  if (c == nullptr) {
    return;
  }
  std::lock_guard guard(c->lock);
  c->m_bIFrame = true;
}

bool FrameBuffers::waitForVideoData(int ch, std::chrono::milliseconds timeout) {
  Channel *c = channel(ch);
  if (c == nullptr) {
    return false;
  }
  std::unique_lock guard(c->lock);
  // Taken under the lock, so a wake() during the wait shows up as a changed count and is told
  // apart from a spurious wakeup.
  const uint64_t wakeups = c->wakeups;
  c->ready.wait_for(guard, timeout, [&] {
    return c->m_stBuffer.end - c->m_stBuffer.begin > 0 || c->wakeups != wakeups;
  });
  return c->m_stBuffer.end - c->m_stBuffer.begin > 0;
}

void FrameBuffers::wake(int ch) {
  Channel *c = channel(ch);
  if (c == nullptr) {
    return;
  }
  {
    // Counting under the lock keeps the change from slipping in between a waiter's check of its
    // condition and its going to sleep, where the notification would be lost.
    std::lock_guard guard(c->lock);
    ++c->wakeups;
  }
  c->ready.notify_all();
}

bool FrameBuffers::hasStorage(int ch) const {
  const Channel *c = channel(ch);
  if (c == nullptr) {
    return false;
  }
  std::lock_guard guard(c->lock);
  return static_cast<bool>(c->m_stBuffer.buffer);
}

// The stored headers are included, so one queued 100-byte frame gives 124.
int32_t FrameBuffers::queuedBytes(int ch) const {
  const Channel *c = channel(ch);
  if (c == nullptr) {
    return 0;
  }
  std::lock_guard guard(c->lock);
  return c->m_stBuffer.end - c->m_stBuffer.begin;
}

bool FrameBuffers::keyFrameGate(int ch) const {
  const Channel *c = channel(ch);
  if (c == nullptr) {
    return false;
  }
  std::lock_guard guard(c->lock);
  return c->m_bIFrame;
}

} // namespace dvr
