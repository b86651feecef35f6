#pragma once

#include <cstdint>
#include <vector>

namespace dvr::test {

using Bytes = std::vector<uint8_t>;

// One RTP packet with a 12-byte header (version 2, payload type 96) and the given payload.
Bytes rtpPacket(uint16_t seq, uint32_t timestamp, bool marker, const Bytes &payload);

// Optional parts of an RTP header (RFC 3550): CSRC entries, a header extension of the given number
// of 32-bit words, and padding of the given number of bytes (count byte included).
struct RtpExtras {
  int csrcCount = 0;
  int extensionWords = -1; // -1: no extension; 0: the 4-byte extension header alone
  int padding = 0;
};
Bytes rtpPacket(uint16_t seq, uint32_t timestamp, bool marker, const Bytes &payload,
                const RtpExtras &extras);

// One picture's payloads as RTP packets numbered from firstSeq, the marker on the last.
std::vector<Bytes> rtpPicture(const std::vector<Bytes> &payloads, uint16_t firstSeq,
                              uint32_t timestamp, const RtpExtras &extras = {});

// STAP-A payload: the aggregation header (NRI of the highest unit, type 24), then every unit with
// its 16-bit length.
Bytes stapA(const std::vector<Bytes> &units);

// A NAL unit cut into `parts` FU-A payloads.
std::vector<Bytes> fuAFragments(const Bytes &unit, int parts);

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
