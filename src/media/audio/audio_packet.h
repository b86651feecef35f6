#pragma once

// One RTP packet of a channel's audio track, read far enough to order, place and decode it, and
// the reasons a packet is refused. Pure functions over the packet's bytes.

#include "protocol/audio_track.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace dvr::audio {

// Payloads longer than this are refused: a packet of sound holds tens of milliseconds (160 bytes
// of G.711 at 20 ms, a few hundred of AAC), so anything near the interleave limit is not sound.
inline constexpr int32_t kMaxAudioPayload = 8192;
// Access units one AAC packet may carry; RFC 3640 allows more, recorders send one.
inline constexpr int kMaxAccessUnits = 32;

enum class PacketError {
  None,
  ShortHeader,      // fewer bytes than the RTP header, its CSRC list or its extension announce
  BadVersion,       // not RTP version 2
  PaddingPastEnd,   // the padding count reaches into the header
  WrongPayloadType, // not the payload type the description announced
  Empty,            // no payload
  Oversized,        // payload above kMaxAudioPayload
  BadAuHeaders,     // AAC: the AU-header section does not add up
};
inline constexpr int kPacketErrorKinds = 8;
const char *packetErrorText(PacketError e);

struct AudioPacket {
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  bool marker = false;
  const uint8_t *payload = nullptr;
  int32_t payloadLength = 0;
};

// Reads the RTP header of an audio packet of `track`.
PacketError readAudioPacket(const uint8_t *bytes, int32_t length, const AudioTrack &track,
                            AudioPacket &out);

// The access units of an AAC packet (RFC 3640): where each lies in the payload and its index
// delta (0 for the first).
struct AccessUnit {
  int32_t offset = 0;
  int32_t length = 0;
};
struct AccessUnits {
  std::array<AccessUnit, kMaxAccessUnits> unit{};
  int count = 0;
};

// Splits an AAC payload by its AU-header section (16-bit AU-headers-length in bits, then one
// header per unit of sizelength + indexlength/indexdeltalength bits). BadAuHeaders when the
// section or the sizes do not fit the payload, or when it announces more than kMaxAccessUnits.
PacketError splitAccessUnits(const uint8_t *payload, int32_t length, const AudioTrack &track,
                             AccessUnits &out);

} // namespace dvr::audio
