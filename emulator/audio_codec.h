#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The sound codecs the emulator can send on the audio track, and how each is announced to an
// RTP client: static payload types for G.711, dynamic ones with an rtpmap (and for AAC an fmtp
// in the RFC 3640 high-bit-rate mode) for the others.
namespace emu {

enum class AudioCodec { Pcmu, Pcma, G726, Aac };

inline constexpr int kAudioDynamicPayloadType = 97;

// "pcmu", "pcma", "g726", "aac"; nothing for another name.
std::optional<AudioCodec> audioCodecByName(const std::string &name);
const char *audioCodecName(AudioCodec c); // "PCMU", "PCMA", "G726-32", "AAC"
int audioPayloadType(AudioCodec c);
int audioClockRate(AudioCodec c);     // samples per second, also the RTP clock
int audioPacketSamples(AudioCodec c); // 20 ms for the 8 kHz codecs, one access unit for AAC

// The "m=audio" line and its attributes (without a=control). `aacConfigHex` is the
// AudioSpecificConfig of the AAC encoder in hex, used only for AAC.
std::string audioSdp(AudioCodec c, const std::string &aacConfigHex);

// The sound of channel `channelIndex` (0-based) at sample `n` of `rate` samples per second, in
// -1..1: a steady tone of toneFrequency(channelIndex) Hz, or with `beeps` the same tone only in
// the first 100 ms of every 2 seconds, counted from sample 0.
double toneSample(int64_t n, int rate, int channelIndex, bool beeps);
int toneFrequency(int channelIndex); // 300 + 100 x channel index
bool inBeep(int64_t n, int rate);

// Whether the picture of video tick `tick` at `fps` lies in the first 100 ms of a beep.
bool pictureInBeep(int64_t tick, int fps);

} // namespace emu
