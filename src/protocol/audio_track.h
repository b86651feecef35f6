#pragma once

// The audio track a channel's description announces: the "m=audio" line, its "a=rtpmap" (payload
// type, encoding, clock rate, channels) and, for AAC sent as RTP "mpeg4-generic", the "a=fmtp"
// parameters of the RFC 3640 AU-header section. A pure reader over the description text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dvr {

// The encodings the sound path decodes. Unsupported: the track is there but cannot be played
// (another encoding, or a line that does not read cleanly); `AudioTrack::problem` says why.
enum class AudioEncoding { Unsupported, Pcmu, Pcma, G726_32, AacGeneric };

// Longest AudioSpecificConfig kept (bytes); AAC-LC's is 2 to 5 bytes, HE-AAC's a few more.
inline constexpr size_t kMaxAudioConfig = 64;

struct AudioTrack {
  AudioEncoding encoding = AudioEncoding::Unsupported;
  int payloadType = -1; // 0..127
  int clockRate = 0;    // samples per second, also the RTP clock
  int channels = 1;
  // AAC (mpeg4-generic) only: the AudioSpecificConfig and the AU-header section's field widths
  // in bits, as "a=fmtp" gives them (mode AAC-hbr or AAC-lbr).
  std::array<uint8_t, kMaxAudioConfig> config{};
  size_t configLength = 0;
  int sizeLength = 0;
  int indexLength = 0;
  int indexDeltaLength = 0;
  // Set when encoding is Unsupported: a fixed text for the log and dvr-cli.
  const char *problem = nullptr;

  bool playable() const { return encoding != AudioEncoding::Unsupported; }
  // "PCMU/8000", "G726-32/8000", "mpeg4-generic/16000/1" ...; "unsupported" otherwise.
  const char *encodingName() const;
};

// The first audio track of a description; nullopt when it has no "m=audio" line. A track whose
// lines are missing, contradictory or out of range (a clock rate of a billion, a config longer than
// kMaxAudioConfig bytes, an AU size field wider than 16 bits) is returned as Unsupported.
std::optional<AudioTrack> readAudioTrack(std::string_view description);

} // namespace dvr
