/*
 * Walks the header from the front and the padding from the back, checking each announced length
 * against the packet before relying on it. What remains between the two is the payload.
 */
#include "media/rtp_header.h"

#include "media/media_limits.h"
#include "protocol/wire_bytes.h"

namespace dvr {

const char *findRtpPayload(const uint8_t *packet, int32_t length, RtpPayloadSpan &span) {
  if (packet == nullptr || length < media::kRtpHeaderSize) {
    return "shorter than the RTP header";
  }
  const bool padding = (packet[0] & 0x20) != 0;
  const bool extension = (packet[0] & 0x10) != 0;
  const int32_t csrcCount = packet[0] & 0x0F;

  int32_t begin = media::kRtpHeaderSize + 4 * csrcCount;
  if (begin > length) {
    return "shorter than its CSRC list";
  }
  if (extension) {
    if (begin + 4 > length) {
      return "shorter than its header extension";
    }
    // With 2 CSRC entries and an extension of 3 words, begin goes from 20 to 20 + 4 + 12 = 36.
    begin += 4 + 4 * static_cast<int32_t>(wire::getBe16(packet + begin + 2));
    if (begin > length) {
      return "shorter than its header extension";
    }
  }
  int32_t end = length;
  if (padding) {
    // The count includes the count byte itself, so 0 is no valid padding.
    const int32_t count = packet[length - 1];
    // Padding that fills the payload exactly passes here and is refused below as empty.
    if (count == 0 || count > end - begin) {
      return "with padding longer than its payload";
    }
    end -= count;
  }
  if (end - begin < 1) {
    return "without payload";
  }
  span.offset = begin;
  span.length = end - begin;
  return nullptr;
}

} // namespace dvr
