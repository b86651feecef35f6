#pragma once

#include <cstddef>
#include <cstdint>

// Splits the byte stream of one recorder connection into the items it interleaves: RTSP text
// replies and "$"-framed RTP/RTCP packets (channel byte 0..3, 16-bit big-endian length).
namespace dvr {

enum class ItemKind { None, RtpVideo, RtcpVideo, RtpAudio, RtcpAudio, TextReply };

// The longest reply header taken. An "RTSP" with no header end within this many bytes was cut
// short by the recorder (or is no reply): it is no mark, so that the packets after it still
// arrive instead of waiting behind it until the receive buffer overflows.
inline constexpr size_t kMaxReplyHeader = 4096;

struct DemuxItem {
  ItemKind kind = ItemKind::None;
  size_t start = 0;     // offset of the mark; bytes before it are to be skipped
  size_t length = 0;    // interleaved: 4 + L; text: the header through CR LF CR LF
  bool complete = false;
};

// Finds the first item in data[0, size). With no mark, `start` is the number of bytes that can be
// dropped: everything except a tail that may be the beginning of a mark still to arrive.
DemuxItem findNextItem(const uint8_t *data, size_t size);

} // namespace dvr
