#pragma once

#include <cstdint>
#include <vector>

namespace dvr::test {

using Bytes = std::vector<uint8_t>;

// One RTP packet with a 12-byte header (version 2, payload type 96) and the given payload.
Bytes rtpPacket(uint16_t seq, uint32_t timestamp, bool marker, const Bytes &payload);

// NAL unit bodies for crafted sequences: header byte then filler derived from the tag.
Bytes nal(uint8_t header, int bodyLength, uint8_t tag = 0);

// FU-A payload: indicator (NRI of the unit, type 28), FU header, fragment bytes.
Bytes fuA(uint8_t unitHeader, bool start, bool end, const Bytes &fragment);

// Splits an Annex B byte stream (3- or 4-byte start codes) into its NAL units.
std::vector<Bytes> splitAnnexB(const Bytes &stream);

// Packs one access unit into RTP packets as a camera would: parameter sets, SEI and slices up to
// maxPayload bytes as single NAL unit packets, longer slices as FU-A fragments; the marker on the
// last packet.
class RtpPacketizer {
public:
  explicit RtpPacketizer(uint16_t firstSeq = 1, int maxPayload = 1400)
      : m_seq(firstSeq), m_maxPayload(maxPayload) {}
  std::vector<Bytes> packetize(const Bytes &accessUnit, uint32_t timestamp);
  uint16_t nextSeq() const { return m_seq; }

private:
  uint16_t m_seq;
  int m_maxPayload;
};

} // namespace dvr::test
