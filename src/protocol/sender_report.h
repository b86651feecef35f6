#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dvr {

// Seconds from the NTP epoch (1900) to the Unix epoch (1970).
inline constexpr uint32_t kNtpToUnix = 2208988800u;

// The Unix seconds of NTP seconds (1900 epoch), in 32-bit arithmetic.
inline int32_t unixFromNtpSeconds(uint32_t ntpSeconds) {
  return static_cast<int32_t>(ntpSeconds - kNtpToUnix);
}

// An RTCP packet of a channel's video track as the recorder's sender reports carry it: the NTP
// time of the report and the RTP timestamp of the same instant. The live clock takes any packet
// there to be a report; the playback clock and the export want packet type 200 and decide for
// themselves.
struct SenderReport {
  uint8_t packetType = 0;
  uint32_t ntpSeconds = 0;      // since 1900
  uint32_t ntpFraction = 0;     // 0 when the packet stops before it
  uint32_t rtpTimestamp = 0;    // 0 when the packet stops before it
  bool hasRtpTimestamp = false; // the packet holds all 20 bytes up to the RTP timestamp

  bool isSenderReport() const { return packetType == 200; }
  // The report's NTP seconds as Unix seconds, in 32-bit arithmetic (the recorder's clock is read
  // as UTC everywhere).
  int32_t unixSeconds() const { return unixFromNtpSeconds(ntpSeconds); }
};

// Reads the bytes after the interleave header of a "$" 1 item. nullopt when the packet is too
// short to carry the NTP seconds (12 bytes).
std::optional<SenderReport> readSenderReport(const uint8_t *packet, size_t length);

} // namespace dvr
