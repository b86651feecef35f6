/*
 * Turns blocks of float samples into packets of one sound codec through libavcodec. `open` picks
 * the encoder, configures it for mono and allocates one frame and one packet, which each later
 * `encode` call reuses. `encode` fills that frame, sends it and drains whatever packets are ready,
 * so its input must be exactly `frameSamples()` long. `aacConfigHex` opens an encoder only to read
 * its global header.
 */
#include "audio_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace emu {

void AudioEncoder::CodecDeleter::operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
void AudioEncoder::FrameDeleter::operator()(AVFrame *f) const { av_frame_free(&f); }
void AudioEncoder::PacketDeleter::operator()(AVPacket *p) const { av_packet_free(&p); }

AudioEncoder::~AudioEncoder() = default;

std::unique_ptr<AudioEncoder> AudioEncoder::open(AudioCodec codec, std::string &error) {
  const char *name = "pcm_mulaw";
  switch (codec) {
  case AudioCodec::Pcmu:
    name = "pcm_mulaw";
    break;
  case AudioCodec::Pcma:
    name = "pcm_alaw";
    break;
  case AudioCodec::G726:
    name = "g726le";
    break;
  case AudioCodec::Aac:
    name = "aac";
    break;
  }
  // This level is global to the process, so it also silences warnings from other users of
  // libavcodec.
  av_log_set_level(AV_LOG_ERROR); // the AAC encoder reports its statistics on closing
  const AVCodec *c = avcodec_find_encoder_by_name(name);
  if (c == nullptr) {
    error = std::string("libavcodec has no ") + name + " encoder";
    return nullptr;
  }
  std::unique_ptr<AudioEncoder> enc(new AudioEncoder());
  enc->ctx_.reset(avcodec_alloc_context3(c));
  enc->frame_.reset(av_frame_alloc());
  enc->packet_.reset(av_packet_alloc());
  if (!enc->ctx_ || !enc->frame_ || !enc->packet_) {
    error = "out of memory for the audio encoder";
    return nullptr;
  }
  AVCodecContext *ctx = enc->ctx_.get();
  const int rate = audioClockRate(codec);
  ctx->sample_rate = rate;
  // One tick is one sample, so a frame's pts is a plain sample index and packets return theirs in
  // the same unit.
  ctx->time_base = AVRational{1, rate};
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->sample_fmt = codec == AudioCodec::Aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  if (codec == AudioCodec::G726) {
    ctx->bit_rate = 32000; // 4 bits per sample
  } else if (codec == AudioCodec::Aac) {
    ctx->bit_rate = 32000;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the AudioSpecificConfig goes in extradata
  }
  if (const int rc = avcodec_open2(ctx, c, nullptr); rc < 0) {
    char msg[128];
    av_strerror(rc, msg, sizeof msg);
    error = std::string("cannot open the ") + name + " encoder: " + msg;
    return nullptr;
  }
  // The G.711 encoders take any frame size: one packet's worth keeps them in step with the clock.
  enc->frameSamples_ = ctx->frame_size > 0 ? ctx->frame_size : audioPacketSamples(codec);
  // `av_frame_get_buffer` sizes the buffer from the format, sample count and channel layout, so
  // all three are set before it.
  AVFrame *f = enc->frame_.get();
  f->format = ctx->sample_fmt;
  f->sample_rate = rate;
  f->nb_samples = enc->frameSamples_;
  av_channel_layout_copy(&f->ch_layout, &ctx->ch_layout);
  if (av_frame_get_buffer(f, 0) < 0) {
    error = "cannot allocate the audio encoder's frame";
    return nullptr;
  }
  return enc;
}

std::vector<uint8_t> AudioEncoder::extradata() const {
  const AVCodecContext *c = ctx_.get();
  if (c->extradata == nullptr || c->extradata_size <= 0) {
    return {};
  }
  return std::vector<uint8_t>(c->extradata, c->extradata + c->extradata_size);
}

// Appends to `out` without clearing it; packets added before a failure stay there.
bool AudioEncoder::encode(const float *samples, int64_t firstSample,
                          std::vector<EncodedAudio> &out) {
  AVFrame *f = frame_.get();
  // The encoder may still hold a reference to the buffer of the previous call; this gives the
  // frame a fresh one in that case, so that queued samples are not overwritten.
  if (av_frame_make_writable(f) < 0) {
    return false;
  }
  if (f->format == AV_SAMPLE_FMT_FLTP) {
    std::copy(samples, samples + frameSamples_, reinterpret_cast<float *>(f->data[0]));
  } else {
    auto *s16 = reinterpret_cast<int16_t *>(f->data[0]);
    for (int i = 0; i < frameSamples_; ++i) {
      // Clamping first keeps the result inside 16 bits: 1.0 gives 32767, -1.0 gives -32767 and 1.5
      // also gives 32767, where unclamped it would be 49151.
      s16[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    }
  }
  f->pts = firstSample;
  if (avcodec_send_frame(ctx_.get(), f) < 0) {
    return false;
  }
  // One frame may yield no packet or several. EAGAIN only says that the encoder wants more input,
  // so it counts as success even when nothing was appended.
  for (;;) {
    const int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
      return true;
    }
    if (rc < 0) {
      return false;
    }
    EncodedAudio e;
    e.firstSample = packet_->pts;
    e.data.assign(packet_->data, packet_->data + packet_->size);
    out.push_back(std::move(e));
    av_packet_unref(packet_.get());
  }
}

bool aacConfigHex(std::string &hex, std::string &error) {
  auto enc = AudioEncoder::open(AudioCodec::Aac, error);
  if (!enc) {
    return false;
  }
  const auto config = enc->extradata();
  if (config.empty()) {
    error = "the AAC encoder gives no AudioSpecificConfig";
    return false;
  }
  // Cleared only once the configuration is known, so a failure leaves the caller's string as it
  // was.
  hex.clear();
  for (const uint8_t b : config) {
    // Two digits and the terminating null; a byte of 10 becomes "0a", keeping its leading zero.
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return true;
}

} // namespace emu
