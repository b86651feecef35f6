#pragma once

// The receiving side of the emulator's sound, written from RFC 3550, 3551 and 3640 alone: RTP
// audio packets on interleave 2, sender reports on 3, libavcodec decoders for each codec, and a
// Goertzel filter to tell which tone a stretch of sound carries.
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "scripted_client.h"

namespace emutest {

struct AudioPacket {
  uint8_t payloadType = 0;
  bool marker = false;
  uint16_t seq = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  Bytes payload;
};

inline std::vector<AudioPacket> audioPackets(const std::vector<Interleaved> &items,
                                             size_t from = 0) {
  std::vector<AudioPacket> out;
  for (size_t i = from; i < items.size(); ++i) {
    const Bytes &b = items[i].payload;
    if (items[i].channel != 2 || b.size() < 12) continue;
    AudioPacket p;
    p.marker = b[1] & 0x80;
    p.payloadType = b[1] & 0x7f;
    p.seq = rdBe16(&b[2]);
    p.timestamp = rdBe32(&b[4]);
    p.ssrc = rdBe32(&b[8]);
    const size_t begin = 12 + 4 * size_t{static_cast<uint8_t>(b[0] & 0x0f)};
    if (begin > b.size()) continue;
    p.payload.assign(b.begin() + static_cast<long>(begin), b.end());
    out.push_back(std::move(p));
  }
  return out;
}

inline std::vector<Bytes> reportsOn(const std::vector<Interleaved> &items, uint8_t channel) {
  std::vector<Bytes> out;
  for (const auto &it : items) {
    if (it.channel == channel && it.payload.size() >= 28 && it.payload[1] == 200) {
      out.push_back(it.payload);
    }
  }
  return out;
}

// The access unit of an RFC 3640 AAC-hbr packet that holds exactly one (16-bit AU headers:
// 13 bits size, 3 bits index); empty when the packet does not look like that.
inline Bytes singleAccessUnit(const Bytes &payload) {
  if (payload.size() < 4 || rdBe16(&payload[0]) != 16) return {};
  const size_t size = rdBe16(&payload[2]) >> 3;
  if (payload.size() != 4 + size) return {};
  return Bytes(payload.begin() + 4, payload.end());
}

inline Bytes fromHex(const std::string &hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

class AudioDecoder {
public:
  AudioDecoder(AVCodecID id, int rate, int bitsPerCodedSample, const Bytes &extradata = {}) {
    const AVCodec *codec = avcodec_find_decoder(id);
    ctx_ = avcodec_alloc_context3(codec);
    ctx_->sample_rate = rate;
    av_channel_layout_default(&ctx_->ch_layout, 1);
    ctx_->bits_per_coded_sample = bitsPerCodedSample;
    if (!extradata.empty()) {
      ctx_->extradata = static_cast<uint8_t *>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      std::copy(extradata.begin(), extradata.end(), ctx_->extradata);
      ctx_->extradata_size = static_cast<int>(extradata.size());
    }
    opened = avcodec_open2(ctx_, codec, nullptr) == 0;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  ~AudioDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }
  AudioDecoder(const AudioDecoder &) = delete;
  AudioDecoder &operator=(const AudioDecoder &) = delete;

  // Decodes one payload into samples in -1..1.
  std::vector<float> decode(Bytes data) {
    std::vector<float> out;
    data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = data.data();
    packet_->size = static_cast<int>(data.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    if (avcodec_send_packet(ctx_, packet_) < 0) {
      ++errors;
      return out;
    }
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
      for (int i = 0; i < frame_->nb_samples; ++i) {
        switch (frame_->format) {
        case AV_SAMPLE_FMT_S16:
          out.push_back(reinterpret_cast<const int16_t *>(frame_->data[0])[i] / 32768.0f);
          break;
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_FLT:
          out.push_back(reinterpret_cast<const float *>(frame_->data[0])[i]);
          break;
        default:
          ++errors;
          return out;
        }
      }
    }
    return out;
  }
  bool opened = false;
  int errors = 0;

private:
  AVCodecContext *ctx_ = nullptr;
  AVFrame *frame_ = nullptr;
  AVPacket *packet_ = nullptr;
};

// Power of frequency `f` in the samples, by a Goertzel filter, per sample.
inline double tonePower(const std::vector<float> &s, int rate, double f) {
  const double w = 2 * std::numbers::pi * f / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (const float x : s) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(s.size() * s.size());
}

// The strongest frequency between `from` and `to` Hz in steps of `step` Hz.
inline double dominantFrequency(const std::vector<float> &s, int rate, double from, double to,
                                double step) {
  double best = from, bestPower = -1;
  for (double f = from; f <= to; f += step) {
    const double p = tonePower(s, rate, f);
    if (p > bestPower) {
      bestPower = p;
      best = f;
    }
  }
  return best;
}

} // namespace emutest
