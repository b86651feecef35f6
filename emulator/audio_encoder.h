#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// libavcodec's encoder of one sound codec: pcm_mulaw, pcm_alaw, G.726 at 32 kbit/s in the
// RFC 3551 bit order (the first sample in the low bits of a byte, libavcodec's "g726le") or AAC-LC
// mono at 16 kHz. Fed whole frames of frameSamples() samples; packets come out with their first
// sample's index (AAC's first packet starts before the first sample: its encoder delay).
namespace emu {

struct EncodedAudio {
  int64_t firstSample = 0;
  std::vector<uint8_t> data;
};

class AudioEncoder {
public:
  // Nothing on failure, with the reason in `error`.
  static std::unique_ptr<AudioEncoder> open(AudioCodec codec, std::string &error);
  ~AudioEncoder();
  AudioEncoder(const AudioEncoder &) = delete;
  AudioEncoder &operator=(const AudioEncoder &) = delete;

  int frameSamples() const { return frameSamples_; }
  // The codec's global header (AAC: the AudioSpecificConfig), empty for the others.
  std::vector<uint8_t> extradata() const;

  // Encodes frameSamples() samples in -1..1 that start at sample index `firstSample`; appends the
  // packets that come out.
  bool encode(const float *samples, int64_t firstSample, std::vector<EncodedAudio> &out);

private:
  AudioEncoder() = default;
  struct CodecDeleter {
    void operator()(AVCodecContext *c) const;
  };
  struct FrameDeleter {
    void operator()(AVFrame *f) const;
  };
  struct PacketDeleter {
    void operator()(AVPacket *p) const;
  };
  std::unique_ptr<AVCodecContext, CodecDeleter> ctx_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  int frameSamples_ = 0;
};

// The AAC encoder's AudioSpecificConfig as hex digits, for the description; false with the
// reason when the encoder cannot be opened.
bool aacConfigHex(std::string &hex, std::string &error);

} // namespace emu
