#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "annexb.h"

// RTP packetisation of H.264 (RFC 6184, packetization-mode 1) and the interleaved "$" framing
// of the connection: channel 0 video RTP, 1 video RTCP, 2 audio RTP.
namespace emu {

struct RtpPayload {
  uint32_t offset = 0; // into PacketizedFrame::data
  uint32_t size = 0;
  bool marker = false;
};

// A picture cut into RTP payloads: NAL units up to `mtu` bytes as single NAL unit packets,
// longer ones as FU-A fragments; the marker on the picture's last packet.
struct PacketizedFrame {
  std::vector<uint8_t> data;
  std::vector<RtpPayload> packets;
  bool idr = false;
};

// How pictures are cut into payloads. Besides the recorder's own form, the ways other cameras
// and packetisers send H.264, so that a client can be tested against them.
struct PacketizeOptions {
  int mtu = 1400;
  // The NAL units before the first slice (SPS and PPS, with --aud also the delimiter and SEI)
  // aggregated in one STAP-A packet when they fit the MTU together.
  bool stapA = false;
  // An access unit delimiter and an SEI (user data) in front of every picture.
  bool delimiters = false;
};

PacketizedFrame packetize(const AccessUnit &au, const PacketizeOptions &options);
inline PacketizedFrame packetize(const AccessUnit &au, int mtu) {
  return packetize(au, PacketizeOptions{mtu, false, false});
}

inline constexpr uint8_t kVideoPayloadType = 96;
inline constexpr uint32_t kNtpUnixOffset = 2208988800u;

// Sequence numbers and counters of one RTP stream.
class RtpStream {
public:
  RtpStream(uint32_t ssrc, uint8_t payloadType, uint8_t interleave)
      : ssrc_(ssrc), payloadType_(payloadType), interleave_(interleave) {}

  // Every packet from now on carries two CSRC entries and a header extension (RFC 3550 with an
  // RFC 8285 one-byte element), and every second one 4 bytes of padding as well.
  void setHeaderExtras(bool on) { headerExtras_ = on; }

  // Appends the frame's packets, each with its "$" header, to `out`. A packet for which `drop`
  // answers true still takes its sequence number, so the receiver sees a gap.
  void appendFrame(const PacketizedFrame &f, uint32_t timestamp, std::vector<uint8_t> &out,
                   const std::function<bool()> &drop = {});
  // Appends one packet with an arbitrary payload.
  void appendPacket(const uint8_t *payload, size_t size, bool marker, uint32_t timestamp,
                    std::vector<uint8_t> &out);
  // Appends an RTCP sender report on the next interleave channel, carrying `unixTime` as NTP.
  void appendSenderReport(double unixTime, uint32_t rtpTimestamp, std::vector<uint8_t> &out) const;

  uint16_t nextSequence() const { return seq_; }

private:
  uint32_t ssrc_;
  uint8_t payloadType_;
  uint8_t interleave_;
  bool headerExtras_ = false;
  uint16_t seq_ = 0;
  uint32_t packetCount_ = 0;
  uint32_t octetCount_ = 0;
};

} // namespace emu
