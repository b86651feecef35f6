/*
 * Turns an encoded picture into RTP payloads, then writes them with their headers into the byte
 * stream of an interleaved connection. packetize() lays the payloads end to end in one array and
 * notes the offset and size of each; it holds no stream state, so one result can serve several
 * streams. RtpStream::appendFrame() adds what belongs to a stream: sequence number, timestamp,
 * SSRC and channel. appendPacket() also keeps the packet and byte counts that appendSenderReport()
 * sends.
 */
#include "rtp_packetizer.h"

#include <algorithm>
#include <cmath>

#include "byte_order.h"

namespace emu {

namespace {

// primary_pic_type 7 (any slice type), then the stop bit.
const Nal kAccessUnitDelimiter = {0x09, 0xf0};
// User data unregistered (payload type 5): a 16-byte UUID and the emulator's name.
const Nal kUserDataSei = {0x06, 0x05, 0x1c, 0x5a, 0x3c, 0x9e, 0x71, 0x44, 0x56, 0x52, 0x2d,
                          0x45, 0x4d, 0x55, 0x4c, 0x41, 0x54, 0x4f, 0x52, 'd',  'v',
                          'r',  '-',  'e',  'm',  'u',  'l',  'a',  't',  'o',  'r',  0x80};

// H.264 NAL types 1 to 5 carry slice data. packetize() uses this to find where the leading
// parameter sets and similar units stop.
bool isSlice(const Nal &n) {
  const int t = nalType(n);
  return t >= 1 && t <= 5;
}

void addSingle(PacketizedFrame &f, const Nal &n) {
  // The offset is the data size before the unit is added, so this entry must be pushed before the
  // insert.
  f.packets.push_back({static_cast<uint32_t>(f.data.size()), static_cast<uint32_t>(n.size()), false});
  f.data.insert(f.data.end(), n.begin(), n.end());
}

// Cuts a NAL unit into FU-A packets. Its first byte is not copied: the top three bits go into the
// indicator and the type into each fragment header, so the loop starts at 1. With a limit of 1400
// and a 3000-byte unit, chunk is 1398 and the 2999 remaining bytes make packets of 1400, 1400 and
// 205 bytes. The unit must be longer than the limit, which also ensures that the start bit (0x80)
// and end bit (0x40) fall in different fragments.
void addFragments(PacketizedFrame &f, const Nal &n, size_t limit) {
  const uint8_t indicator = static_cast<uint8_t>((n[0] & 0xE0) | 28);
  const uint8_t type = n[0] & 0x1F;
  const size_t chunk = limit - 2;
  for (size_t pos = 1; pos < n.size(); pos += chunk) {
    const size_t len = std::min(chunk, n.size() - pos);
    uint8_t header = type;
    if (pos == 1) {
      header |= 0x80;
    }
    if (pos + len == n.size()) {
      header |= 0x40;
    }
    f.packets.push_back({static_cast<uint32_t>(f.data.size()), static_cast<uint32_t>(len + 2), false});
    f.data.push_back(indicator);
    f.data.push_back(header);
    f.data.insert(f.data.end(), n.begin() + static_cast<long>(pos),
                  n.begin() + static_cast<long>(pos + len));
  }
}

// One STAP-A packet of the units, if they fit the limit together.
bool addAggregate(PacketizedFrame &f, const std::vector<const Nal *> &units, size_t limit) {
  // One byte for the aggregate's own header, then a 16-bit size before each unit: units of 20 and
  // 4 bytes need 1 + 22 + 6 = 29.
  size_t size = 1;
  uint8_t nri = 0;
  for (const Nal *n : units) {
    size += 2 + n->size();
    nri = std::max<uint8_t>(nri, (*n)[0] & 0x60);
  }
  // Nothing has been written to `f` at this point, so after false the caller can still send the
  // same units one by one.
  if (units.size() < 2 || size > limit) {
    return false;
  }
  f.packets.push_back({static_cast<uint32_t>(f.data.size()), static_cast<uint32_t>(size), false});
  f.data.push_back(static_cast<uint8_t>(nri | 24));
  for (const Nal *n : units) {
    f.data.push_back(static_cast<uint8_t>(n->size() >> 8));
    f.data.push_back(static_cast<uint8_t>(n->size()));
    f.data.insert(f.data.end(), n->begin(), n->end());
  }
  return true;
}

} // namespace

PacketizedFrame packetize(const AccessUnit &au, const PacketizeOptions &options) {
  PacketizedFrame f;
  f.idr = au.idr;
  // The floor of 16 keeps the chunk size in addFragments() above zero, even for a tiny or negative
  // mtu.
  const size_t limit = static_cast<size_t>(std::max(options.mtu, 16));
  std::vector<const Nal *> units;
  if (options.delimiters) {
    units.push_back(&kAccessUnitDelimiter);
    units.push_back(&kUserDataSei);
  }
  for (const Nal &n : au.nals) {
    // Later steps read the first byte of each unit, so empty ones must not get in.
    if (!n.empty()) {
      units.push_back(&n);
    }
  }
  size_t next = 0;
  if (options.stapA) {
    std::vector<const Nal *> leading;
    while (leading.size() < units.size() && !isSlice(*units[leading.size()])) {
      leading.push_back(units[leading.size()]);
    }
    // If the units do not fit together, `next` stays 0 and the loop below sends them separately.
    if (addAggregate(f, leading, limit)) {
      next = leading.size();
    }
  }
  for (; next < units.size(); ++next) {
    const Nal &n = *units[next];
    if (n.size() <= limit) {
      addSingle(f, n);
    } else {
      addFragments(f, n, limit);
    }
  }
  if (!f.packets.empty()) {
    f.packets.back().marker = true;
  }
  return f;
}

// `payload` must not point into `out`, since the resize may move that memory.
void RtpStream::appendPacket(const uint8_t *payload, size_t size, bool marker, uint32_t timestamp,
                             std::vector<uint8_t> &out) {
  constexpr size_t kCsrcBytes = 8;      // two entries
  constexpr size_t kExtensionBytes = 8; // profile 0xBEDE, length 1, one element and its padding
  constexpr size_t kPaddingBytes = 4;
  const bool padded = headerExtras_ && (seq_ & 1) != 0;
  const size_t header = 12 + (headerExtras_ ? kCsrcBytes + kExtensionBytes : 0);
  // With extras on, an odd sequence number and 100 payload bytes, header is 28 and length 132; the
  // "$" prefix makes it 136 bytes in `out`.
  const size_t length = header + size + (padded ? kPaddingBytes : 0);
  const size_t at = out.size();
  out.resize(at + 4 + length, 0);
  uint8_t *p = &out[at];
  p[0] = '$';
  p[1] = interleave_;
  putBe16(p + 2, static_cast<uint16_t>(length));
  // Version 2 gives 0x80. Extras add the extension bit and a CSRC count of 2, making 0x92, and
  // padding makes it 0xB2.
  p[4] = static_cast<uint8_t>(0x80 | (padded ? 0x20 : 0) | (headerExtras_ ? 0x10 | 2 : 0));
  p[5] = static_cast<uint8_t>((marker ? 0x80 : 0) | payloadType_);
  putBe16(p + 6, seq_++);
  putBe32(p + 8, timestamp);
  putBe32(p + 12, ssrc_);
  if (headerExtras_) {
    uint8_t *x = p + 16;
    putBe32(x, 0x0C000001u);     // contributing sources, as a mixer names them
    putBe32(x + 4, 0x0C000002u);
    putBe16(x + 8, 0xBEDE);      // one-byte header elements
    putBe16(x + 10, 1);          // one 32-bit word follows
    x[12] = 0x10;                // element id 1, one byte
    x[13] = static_cast<uint8_t>(seq_);
  }
  std::copy(payload, payload + size, p + 4 + header);
  if (padded) {
    // The last padding byte holds the padding length, itself included; the others are already zero
    // from the resize.
    p[4 + length - 1] = static_cast<uint8_t>(kPaddingBytes);
  }
  ++packetCount_;
  // Only payload bytes count here, without header or padding, as a sender report defines its octet
  // count.
  octetCount_ += static_cast<uint32_t>(size);
}

void RtpStream::appendFrame(const PacketizedFrame &f, uint32_t timestamp, std::vector<uint8_t> &out,
                            const std::function<bool()> &drop) {
  for (const RtpPayload &pk : f.packets) {
    // `drop` is asked once per packet and may be empty. A dropped packet stays out of the
    // counters, and if it is the last one, the marker is lost with it.
    if (drop && drop()) {
      ++seq_;
      continue;
    }
    appendPacket(&f.data[pk.offset], pk.size, pk.marker, timestamp, out);
  }
}

void RtpStream::appendSenderReport(double unixTime, uint32_t rtpTimestamp,
                                   std::vector<uint8_t> &out) const {
  const size_t at = out.size();
  out.resize(at + 4 + 28, 0);
  uint8_t *p = &out[at];
  p[0] = '$';
  p[1] = static_cast<uint8_t>(interleave_ + 1);
  putBe16(p + 2, 28);
  uint8_t *r = p + 4;
  r[0] = 0x80;
  r[1] = 200;
  putBe16(r + 2, 6); // length in 32-bit words minus one
  putBe32(r + 4, ssrc_);
  const double whole = std::floor(unixTime);
  // NTP time counts from 1900, with the fraction in units of 1/2^32 second: a unixTime of 0.5
  // gives 2208988800 seconds and a fraction of 2147483648.
  putBe32(r + 8, static_cast<uint32_t>(static_cast<int64_t>(whole) + kNtpUnixOffset));
  putBe32(r + 12, static_cast<uint32_t>((unixTime - whole) * 4294967296.0));
  putBe32(r + 16, rtpTimestamp);
  putBe32(r + 20, packetCount_);
  putBe32(r + 24, octetCount_);
}

} // namespace emu
