/*
 * Decodes big-endian fields at fixed offsets, as far as the packet's length reaches.
 */
#include "protocol/sender_report.h"

#include "protocol/wire_bytes.h"

namespace dvr {

std::optional<SenderReport> readSenderReport(const uint8_t *packet, size_t length) {
  if (packet == nullptr || length < 12)
    return std::nullopt;
  SenderReport r;
  r.packetType = packet[1];
  r.ntpSeconds = wire::getBe32(packet + 8);
  if (length >= 16)
    r.ntpFraction = wire::getBe32(packet + 12);
  // A 16-byte packet gives both NTP parts but leaves hasRtpTimestamp false.
  if (length >= 20) {
    r.rtpTimestamp = wire::getBe32(packet + 16);
    r.hasRtpTimestamp = true;
  }
  return r;
}

} // namespace dvr
