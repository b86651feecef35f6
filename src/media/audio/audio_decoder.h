#pragma once

// libavcodec's decoder for an audio track: G.711 (pcm_mulaw, pcm_alaw), G.726-32 in the RTP bit
// order (g726le) and AAC with the track's AudioSpecificConfig. Its output is 16-bit PCM at the
// track's own rate, mixed down to mono.

#include "media/ffmpeg_handles.h"
#include "protocol/audio_track.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dvr::audio {

class AudioDecoder {
public:
  // Nothing when the track cannot be decoded here, with the reason in `error`.
  static std::unique_ptr<AudioDecoder> open(const AudioTrack &track, std::string &error);

  // One coded unit (a G.711 or G.726 packet's payload, or one AAC access unit): its samples are
  // appended to `out`. False when the decoder refuses it (nothing is appended then).
  bool decode(const uint8_t *data, int32_t length, std::vector<int16_t> &out);
  // Samples per second of the sound out: the track's clock rate until a frame says otherwise.
  int rate() const { return m_rate; }

private:
  AudioDecoder() = default;
  bool appendMono(const AVFrame &frame, std::vector<int16_t> &out) const;

  ff::CodecContext m_ctx;
  ff::Frame m_frame;
  ff::Packet m_packet;
  std::vector<uint8_t> m_input; // one unit with libavcodec's padding after it, reused
  int m_rate = 0;
};

} // namespace dvr::audio
