/*
 * Scans received bytes for the first mark, a "$" with a channel byte up to 3 or the word "RTSP",
 * and reports the item there. It keeps no state between calls: an incomplete item is found again
 * when the caller repeats the scan with more bytes, so the caller must keep everything from
 * item.start on.
 */
#include "protocol/rx_demux.h"

#include "protocol/rtsp_reply.h"
#include "protocol/wire_bytes.h"

#include <cstring>

namespace dvr {
namespace {

// Whether data[i..size) is a mark or, when too short to tell, could still become one.
enum class MarkMatch { No, Yes, Maybe };

MarkMatch markAt(const uint8_t *data, size_t size, size_t i) {
  const size_t left = size - i;
  if (data[i] == '$') {
    if (left < 2) return MarkMatch::Maybe;
    return data[i + 1] <= 3 ? MarkMatch::Yes : MarkMatch::No;
  }
  static constexpr char kRtsp[4] = {'R', 'T', 'S', 'P'};
  const size_t n = left < 4 ? left : 4;
  // Only the bytes present are compared, so a tail of "RT" is Maybe and "RX" is No.
  if (std::memcmp(data + i, kRtsp, n) != 0) return MarkMatch::No;
  return n == 4 ? MarkMatch::Yes : MarkMatch::Maybe;
}

} // namespace

DemuxItem findNextItem(const uint8_t *data, size_t size) {
  DemuxItem item;
  for (size_t i = 0; i < size; ++i) {
    const MarkMatch match = markAt(data, size, i);
    if (match == MarkMatch::No) continue;
    item.start = i;
    if (match == MarkMatch::Maybe) {
      return item; // kind None: keep the possible mark for the next bytes
    }
    if (data[i] == '$') {
      static constexpr ItemKind kKinds[4] = {ItemKind::RtpVideo, ItemKind::RtcpVideo,
                                             ItemKind::RtpAudio, ItemKind::RtcpAudio};
      item.kind = kKinds[data[i + 1]];
      if (size - i >= 4) {
        // The 4 covers "$", the channel and the length field: length bytes 01 00 make an item of
        // 260 bytes. With fewer than 4 bytes held, length stays 0.
        item.length = 4 + wire::getBe16(data + i + 2);
        item.complete = size - i >= item.length;
      }
      return item;
    }
    const size_t window = size - i < kMaxReplyHeader ? size - i : kMaxReplyHeader;
    const size_t end = findHeaderEnd(data + i, window);
    if (end == npos && window == kMaxReplyHeader) {
      continue;
    }
    // A header still without its end, in less than a full window, is reported as incomplete with
    // length 0.
    item.kind = ItemKind::TextReply;
    if (end != npos) {
      item.length = end;
      item.complete = true;
    }
    return item;
  }
  item.start = size;
  return item;
}

} // namespace dvr
