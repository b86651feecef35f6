#include "rtp_packetizer.h"

#include <algorithm>
#include <cmath>

#include "byte_order.h"

namespace emu {

PacketizedFrame packetize(const AccessUnit &au, int mtu) {
  PacketizedFrame f;
  f.idr = au.idr;
  const size_t limit = static_cast<size_t>(std::max(mtu, 16));
  for (const Nal &n : au.nals) {
    if (n.empty()) {
      continue;
    }
    if (n.size() <= limit) {
      f.packets.push_back({static_cast<uint32_t>(f.data.size()), static_cast<uint32_t>(n.size()), false});
      f.data.insert(f.data.end(), n.begin(), n.end());
      continue;
    }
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
  if (!f.packets.empty()) {
    f.packets.back().marker = true;
  }
  return f;
}

void RtpStream::appendPacket(const uint8_t *payload, size_t size, bool marker, uint32_t timestamp,
                             std::vector<uint8_t> &out) {
  const size_t at = out.size();
  out.resize(at + 16 + size);
  uint8_t *p = &out[at];
  p[0] = '$';
  p[1] = interleave_;
  putBe16(p + 2, static_cast<uint16_t>(12 + size));
  p[4] = 0x80;
  p[5] = static_cast<uint8_t>((marker ? 0x80 : 0) | payloadType_);
  putBe16(p + 6, seq_++);
  putBe32(p + 8, timestamp);
  putBe32(p + 12, ssrc_);
  std::copy(payload, payload + size, p + 16);
  ++packetCount_;
  octetCount_ += static_cast<uint32_t>(size);
}

void RtpStream::appendFrame(const PacketizedFrame &f, uint32_t timestamp, std::vector<uint8_t> &out,
                            const std::function<bool()> &drop) {
  for (const RtpPayload &pk : f.packets) {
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
  putBe32(r + 8, static_cast<uint32_t>(static_cast<int64_t>(whole) + kNtpUnixOffset));
  putBe32(r + 12, static_cast<uint32_t>((unixTime - whole) * 4294967296.0));
  putBe32(r + 16, rtpTimestamp);
  putBe32(r + 20, packetCount_);
  putBe32(r + 24, octetCount_);
}

} // namespace emu
