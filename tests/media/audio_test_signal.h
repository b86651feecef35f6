#pragma once

// Sound for the audio path's tests: a tone encoded with libavcodec's G.711 encoder, packed into
// RTP packets as a recorder sends them, and a Goertzel filter to tell which tone came out.

#include "protocol/audio_track.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace dvr::test {

inline AudioTrack pcmuTrack() {
  AudioTrack t;
  t.encoding = AudioEncoding::Pcmu;
  t.payloadType = 0;
  t.clockRate = 8000;
  t.channels = 1;
  return t;
}

inline AudioTrack aacTrack() {
  AudioTrack t;
  t.encoding = AudioEncoding::AacGeneric;
  t.payloadType = 97;
  t.clockRate = 16000;
  t.channels = 1;
  t.config[0] = 0x14; // AAC-LC, 16 kHz, mono
  t.config[1] = 0x08;
  t.configLength = 2;
  t.sizeLength = 13;
  t.indexLength = 3;
  t.indexDeltaLength = 3;
  return t;
}

// µ-law bytes of `count` samples of a `hz` tone at 8 kHz, from sample `first` on.
inline std::vector<uint8_t> mulawTone(double hz, int64_t first, int count) {
  const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_PCM_MULAW);
  AVCodecContext *ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 8000;
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&ctx->ch_layout, 1);
  avcodec_open2(ctx, codec, nullptr);
  AVFrame *frame = av_frame_alloc();
  frame->nb_samples = count;
  frame->format = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&frame->ch_layout, 1);
  av_frame_get_buffer(frame, 0);
  auto *s = reinterpret_cast<int16_t *>(frame->data[0]);
  for (int i = 0; i < count; ++i)
    s[i] = static_cast<int16_t>(std::lrint(
        12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(first + i) / 8000)));
  AVPacket *packet = av_packet_alloc();
  std::vector<uint8_t> out;
  avcodec_send_frame(ctx, frame);
  while (avcodec_receive_packet(ctx, packet) == 0) {
    out.insert(out.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

inline std::vector<uint8_t> rtpPacket(uint8_t payloadType, uint16_t seq, uint32_t ts,
                                      const std::vector<uint8_t> &payload, uint32_t ssrc = 0x1234) {
  std::vector<uint8_t> p = {0x80,
                            payloadType,
                            static_cast<uint8_t>(seq >> 8),
                            static_cast<uint8_t>(seq),
                            static_cast<uint8_t>(ts >> 24),
                            static_cast<uint8_t>(ts >> 16),
                            static_cast<uint8_t>(ts >> 8),
                            static_cast<uint8_t>(ts),
                            static_cast<uint8_t>(ssrc >> 24),
                            static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8),
                            static_cast<uint8_t>(ssrc)};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// Packet `n` of a 20-ms PCMU stream of a `hz` tone.
inline std::vector<uint8_t> pcmuPacket(double hz, uint16_t n, uint32_t ssrc = 0x1234) {
  return rtpPacket(0, n, static_cast<uint32_t>(n) * 160, mulawTone(hz, int64_t{n} * 160, 160),
                   ssrc);
}

// Power of `hz` in the samples, per sample (Goertzel).
inline double tonePower(const std::vector<int16_t> &s, int rate, double hz) {
  const double k = 2 * std::cos(2 * std::numbers::pi * hz / rate);
  double s1 = 0, s2 = 0;
  for (const int16_t x : s) {
    const double s0 = x / 32768.0 + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(s.size());
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// The strongest of 100, 200, ... 2000 Hz in the samples, and how far it stands above the next.
struct Dominant {
  double hz = 0;
  double ratio = 0; // its power over the strongest other's
};
inline Dominant dominantTone(const std::vector<int16_t> &s, int rate) {
  Dominant d;
  double best = -1, second = -1;
  for (int hz = 100; hz <= 2000; hz += 100) {
    const double p = tonePower(s, rate, hz);
    if (p > best) {
      second = best;
      best = p;
      d.hz = hz;
    } else if (p > second) {
      second = p;
    }
  }
  d.ratio = second > 0 ? best / second : 1e9;
  return d;
}

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;
};

// A 16-bit mono PCM WAV as listen writes it (the 44-byte header); rate 0 when it is not one.
inline Wav readWav(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), {});
  Wav w;
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
      u16(20) != 1 || u16(22) != 1 || u16(34) != 16 || b.compare(36, 4, "data") != 0 ||
      u32(40) != b.size() - 44)
    return w;
  w.rate = static_cast<int>(u32(24));
  for (size_t i = 44; i + 1 < b.size(); i += 2)
    w.samples.push_back(static_cast<int16_t>(u16(i)));
  return w;
}

} // namespace dvr::test
