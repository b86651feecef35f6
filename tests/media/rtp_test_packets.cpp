/*
 * Builds H.264 RTP payloads and packets byte by byte for tests. The payload makers (nal, stapA,
 * fuA, fuAFragments) yield bytes that rtpPacket and rtpPicture wrap in headers. RtpPacketizer
 * starts from an Annex B access unit instead: splitAnnexB cuts it into units, fuA wraps the pieces
 * of long slices, and the sequence counter runs on from one call to the next.
 */
#include "media/rtp_test_packets.h"

#include <algorithm>

namespace dvr::test {

Bytes rtpPacket(uint16_t seq, uint32_t timestamp, bool marker, const Bytes &payload) {
  Bytes p(12);
  p[0] = 0x80;
  p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | 96);
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
  }
  p[8] = 0x12;
  p[9] = 0x34;
  p[10] = 0x56;
  p[11] = 0x78;
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// Builds the plain header with an empty payload, then rewrites byte 0 and appends the optional
// parts in wire order. Keep csrcCount within 0 to 15: the header field has four bits, while the
// loop appends as many entries as asked.
Bytes rtpPacket(uint16_t seq, uint32_t timestamp, bool marker, const Bytes &payload,
                const RtpExtras &extras) {
  Bytes p = rtpPacket(seq, timestamp, marker, {});
  p[0] = static_cast<uint8_t>(0x80 | (extras.padding > 0 ? 0x20 : 0) |
                              (extras.extensionWords >= 0 ? 0x10 : 0) | (extras.csrcCount & 0x0F));
  for (int i = 0; i < extras.csrcCount; ++i) {
    p.insert(p.end(), {0xC5, 0xC5, 0x00, static_cast<uint8_t>(i)});
  }
  if (extras.extensionWords >= 0) {
    p.insert(p.end(), {0xBE, 0xDE, 0, static_cast<uint8_t>(extras.extensionWords)});
    for (int i = 0; i < extras.extensionWords; ++i) {
      // Bytes that would read as NAL unit headers (an SPS, an FU-A) if taken for the payload.
      p.insert(p.end(), {0x67, 0x7c, 0x85, static_cast<uint8_t>(i)});
    }
  }
  p.insert(p.end(), payload.begin(), payload.end());
  // The last padding byte counts itself, so the loop starts at 1: padding 4 appends 00 00 00 04,
  // padding 1 just 01.
  for (int i = 1; i < extras.padding; ++i) {
    p.push_back(0x00);
  }
  if (extras.padding > 0) {
    p.push_back(static_cast<uint8_t>(extras.padding));
  }
  return p;
}

std::vector<Bytes> rtpPicture(const std::vector<Bytes> &payloads, uint16_t firstSeq,
                              uint32_t timestamp, const RtpExtras &extras) {
  std::vector<Bytes> packets;
  for (size_t i = 0; i < payloads.size(); ++i) {
    packets.push_back(rtpPacket(static_cast<uint16_t>(firstSeq + i), timestamp,
                                i + 1 == payloads.size(), payloads[i], extras));
  }
  return packets;
}

// Units must not be empty, as u[0] is read, and must fit a 16-bit length. Headers 0x67 and 0x41
// give NRI bits 0x60 and 0x40, so the first byte is 0x78.
Bytes stapA(const std::vector<Bytes> &units) {
  uint8_t nri = 0;
  for (const Bytes &u : units) {
    nri = std::max<uint8_t>(nri, u[0] & 0x60);
  }
  Bytes p{static_cast<uint8_t>(nri | 24)};
  for (const Bytes &u : units) {
    p.push_back(static_cast<uint8_t>(u.size() >> 8));
    p.push_back(static_cast<uint8_t>(u.size()));
    p.insert(p.end(), u.begin(), u.end());
  }
  return p;
}

std::vector<Bytes> fuAFragments(const Bytes &unit, int parts) {
  std::vector<Bytes> out;
  const size_t body = unit.size() - 1;
  for (int i = 0; i < parts; ++i) {
    // Multiplying before dividing makes each end the next start: 10 body bytes in 3 parts give 1
    // to 4, 4 to 7 and 7 to 11. Offset 0 is left out because fuA carries the header's bits.
    const size_t from = 1 + body * static_cast<size_t>(i) / static_cast<size_t>(parts);
    const size_t to = 1 + body * static_cast<size_t>(i + 1) / static_cast<size_t>(parts);
    out.push_back(fuA(unit[0], i == 0, i + 1 == parts,
                      Bytes(unit.begin() + static_cast<std::ptrdiff_t>(from),
                            unit.begin() + static_cast<std::ptrdiff_t>(to))));
  }
  return out;
}

Bytes nal(uint8_t header, int bodyLength, uint8_t tag) {
  Bytes n{header};
  for (int i = 0; i < bodyLength; ++i) {
    // Neighbouring filler bytes differ by 7 modulo 256, so two zeros never meet and the body
    // cannot contain a start code.
    n.push_back(static_cast<uint8_t>(tag + i * 7 + 1));
  }
  return n;
}

Bytes fuA(uint8_t unitHeader, bool start, bool end, const Bytes &fragment) {
  Bytes p{static_cast<uint8_t>((unitHeader & 0x60) | 28),
          static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | (unitHeader & 0x1F))};
  p.insert(p.end(), fragment.begin(), fragment.end());
  return p;
}

std::vector<Bytes> splitAnnexB(const Bytes &s) {
  std::vector<Bytes> units;
  size_t i = 0;
  auto startCodeAt = [&](size_t k) {
    return k + 3 <= s.size() && s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1;
  };
  while (i < s.size() && !startCodeAt(i)) {
    ++i;
  }
  while (i < s.size()) {
    const size_t begin = i + 3;
    size_t k = begin;
    while (k < s.size() && !startCodeAt(k)) {
      ++k;
    }
    size_t end = k;
    // In 67 42 00 00 00 01 the match begins at the second zero, so the first is trimmed here. At
    // the end of the stream, trailing zeros stay in the unit.
    while (end > begin && k < s.size() && s[end - 1] == 0) {
      --end; // the zero of a 4-byte start code belongs to the next unit
    }
    units.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(begin),
                       s.begin() + static_cast<std::ptrdiff_t>(end));
    i = k;
  }
  return units;
}

std::vector<Bytes> RtpPacketizer::packetize(const Bytes &accessUnit, uint32_t timestamp) {
  std::vector<Bytes> packets;
  const std::vector<Bytes> units = splitAnnexB(accessUnit);
  for (size_t u = 0; u < units.size(); ++u) {
    const Bytes &unit = units[u];
    const bool lastUnit = u + 1 == units.size();
    // Parameter sets and SEI go whole, as cameras send them; only slices are fragmented.
    const int type = unit[0] & 0x1F;
    if (static_cast<int>(unit.size()) <= m_maxPayload || type == 6 || type == 7 || type == 8) {
      packets.push_back(rtpPacket(m_seq++, timestamp, lastUnit, unit));
      continue;
    }
    size_t pos = 1;
    while (pos < unit.size()) {
      // Two bytes of the limit go to the FU indicator and header. At 1400, a 3000-byte slice
      // leaves as fragments of 1398, 1398 and 203 bytes.
      const size_t len = std::min<size_t>(static_cast<size_t>(m_maxPayload - 2), unit.size() - pos);
      const bool start = pos == 1;
      const bool end = pos + len == unit.size();
      const Bytes fragment(unit.begin() + static_cast<std::ptrdiff_t>(pos),
                           unit.begin() + static_cast<std::ptrdiff_t>(pos + len));
      packets.push_back(
          rtpPacket(m_seq++, timestamp, lastUnit && end, fuA(unit[0], start, end, fragment)));
      pos += len;
    }
  }
  return packets;
}

} // namespace dvr::test
