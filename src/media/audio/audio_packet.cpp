/*
 * Reads a received audio packet in two steps. The first checks the RTP header against the track
 * and yields the header fields and a view of the payload; the second, for AAC, walks the AU
 * headers at the payload's start and lists where each access unit lies. Neither copies sound:
 * results are pointers and offsets into the caller's bytes, which must outlive them.
 */
#include "media/audio/audio_packet.h"

#include "media/rtp_header.h"
#include "protocol/wire_bytes.h"

#include <string_view>

namespace dvr::audio {

namespace {

constexpr int32_t kRtpHeader = 12;

// Reads `bits` bits (at most 16) from a big-endian bit string, MSB first.
class BitReader {
public:
  BitReader(const uint8_t *data, int32_t bytes) : m_data(data), m_bits(int64_t{bytes} * 8) {}
  bool read(int bits, uint32_t &out) {
    // A read that would pass the end fails before it moves the position or touches the output.
    if (bits < 0 || m_pos + bits > m_bits)
      return false;
    out = 0;
    for (int i = 0; i < bits; ++i, ++m_pos) {
      const uint8_t byte = m_data[m_pos / 8];
      out = out << 1 | ((byte >> (7 - m_pos % 8)) & 1u);
    }
    return true;
  }
  int64_t position() const { return m_pos; }

private:
  const uint8_t *m_data;
  int64_t m_bits;
  int64_t m_pos = 0;
};

} // namespace

const char *packetErrorText(PacketError e) {
  switch (e) {
  case PacketError::None:
    return "none";
  case PacketError::ShortHeader:
    return "shorter than its RTP header";
  case PacketError::BadVersion:
    return "not RTP version 2";
  case PacketError::PaddingPastEnd:
    return "padding longer than its payload";
  case PacketError::WrongPayloadType:
    return "payload type other than the described one";
  case PacketError::Empty:
    return "without payload";
  case PacketError::Oversized:
    return "payload too long for sound";
  case PacketError::BadAuHeaders:
    return "AU headers that do not fit the payload";
  }
  return "?";
}

PacketError readAudioPacket(const uint8_t *bytes, int32_t length, const AudioTrack &track,
                            AudioPacket &out) {
  if (bytes == nullptr || length < kRtpHeader)
    return PacketError::ShortHeader;
  if ((bytes[0] >> 6) != 2)
    return PacketError::BadVersion;
  // The top bit of this byte is the marker, so it is masked off before the comparison.
  if ((bytes[1] & 0x7f) != track.payloadType)
    return PacketError::WrongPayloadType;
  RtpPayloadSpan span;
  if (const char *why = findRtpPayload(bytes, length, span)) {
    // The header reader names its reasons; the counters want the padding and the empty payload
    // apart from a header cut short.
    const std::string_view reason(why);
    // The kinds are told apart by the wording of findRtpPayload's reasons. A reason reworded there
    // without these words would be counted as ShortHeader.
    if (reason.find("padding") != std::string_view::npos)
      return PacketError::PaddingPastEnd;
    if (reason.find("without payload") != std::string_view::npos)
      return PacketError::Empty;
    return PacketError::ShortHeader;
  }
  if (span.length > kMaxAudioPayload)
    return PacketError::Oversized;
  // The output is written only once all checks have passed, so a refused packet leaves it as it
  // was.
  out.marker = (bytes[1] & 0x80) != 0;
  out.sequence = wire::getBe16(bytes + 2);
  out.timestamp = wire::getBe32(bytes + 4);
  out.ssrc = wire::getBe32(bytes + 8);
  out.payload = bytes + span.offset;
  out.payloadLength = span.length;
  return PacketError::None;
}

PacketError splitAccessUnits(const uint8_t *payload, int32_t length, const AudioTrack &track,
                             AccessUnits &out) {
  // After a failure the count may still cover units read before the fault, so the result has to be
  // checked before the list is used.
  out.count = 0;
  if (payload == nullptr || length < 2 || track.sizeLength <= 0)
    return PacketError::BadAuHeaders;
  const int32_t headerBits = wire::getBe16(payload);
  // The length is in bits and the section is filled up to whole bytes: 20 bits take 3 bytes.
  const int32_t headerBytes = (headerBits + 7) / 8;
  if (headerBits == 0 || 2 + headerBytes > length)
    return PacketError::BadAuHeaders;
  // With a 13-bit size and a 3-bit index, a length of 16 and header bytes 0x0a 0x00 give size 320
  // and index 0. The unit then starts at offset 2 + 2 = 4, and the payload needs at least 324
  // bytes.
  BitReader bits(payload + 2, headerBytes);
  int32_t offset = 2 + headerBytes;
  while (bits.position() < headerBits) {
    if (out.count == kMaxAccessUnits)
      return PacketError::BadAuHeaders;
    // The first unit's index is read just to move past it; only the later deltas are checked.
    const int indexBits = out.count == 0 ? track.indexLength : track.indexDeltaLength;
    uint32_t size = 0, index = 0;
    // The reader's end is the rounded-up byte count, so a header that runs into the fill bits is
    // caught by comparing the position with headerBits.
    if (!bits.read(track.sizeLength, size) || !bits.read(indexBits, index) ||
        bits.position() > headerBits)
      return PacketError::BadAuHeaders;
    // Interleaving (index deltas other than 0) would need a reorder across packets; the
    // recorders send one unit per packet, so such packets are refused rather than misplayed.
    if (out.count > 0 && index != 0)
      return PacketError::BadAuHeaders;
    // Units lie end to end behind the headers. The sum is made in 64 bits so that a large size
    // cannot wrap round and pass.
    if (size == 0 || int64_t{offset} + size > length)
      return PacketError::BadAuHeaders;
    out.unit[static_cast<size_t>(out.count++)] = {offset, static_cast<int32_t>(size)};
    offset += static_cast<int32_t>(size);
  }
  return out.count > 0 ? PacketError::None : PacketError::BadAuHeaders;
}

} // namespace dvr::audio
