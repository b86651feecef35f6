/*
 * Turns coded audio units into mono 16-bit PCM through libavcodec. Opening picks the codec for the
 * track, sets up a context from the track's description and hands out a decoder only when every
 * step succeeded. Each unit is then copied into a padded buffer, sent to the codec, and the frames
 * that come back are averaged across their channels. The context, frame, packet and buffer are
 * reused from unit to unit, so calls on one decoder must not overlap.
 */
#include "media/audio/audio_decoder.h"

#include "media/audio/audio_packet.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dvr::audio {

namespace {

// More than a second of sound out of one unit is not a packet of a live stream.
constexpr int kMaxFrameSamples = 96000;

AVCodecID codecFor(AudioEncoding e) {
  switch (e) {
  case AudioEncoding::Pcmu:
    return AV_CODEC_ID_PCM_MULAW;
  case AudioEncoding::Pcma:
    return AV_CODEC_ID_PCM_ALAW;
  case AudioEncoding::G726_32:
    // RFC 3551 packs G.726 with the first sample in the low bits of each byte.
    return AV_CODEC_ID_ADPCM_G726LE;
  case AudioEncoding::AacGeneric:
    return AV_CODEC_ID_AAC;
  case AudioEncoding::Unsupported:
    break;
  }
  return AV_CODEC_ID_NONE;
}

int16_t toS16(float v) {
  const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lrint(scaled));
}

// Sample `i` of channel `c` as -1..1.
float sampleAt(const AVFrame &f, int c, int i, int channels) {
  const auto fmt = static_cast<AVSampleFormat>(f.format);
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  const int plane = planar ? c : 0;
  // Planar formats keep each channel in a plane of its own, packed ones interleave them in plane
  // 0: sample 3 of channel 1 in stereo is index 3 of plane 1, or index 3 * 2 + 1 = 7 of plane 0.
  const int index = planar ? i : i * channels + c;
  const uint8_t *p = f.extended_data[plane];
  switch (av_get_packed_sample_fmt(fmt)) {
  case AV_SAMPLE_FMT_U8:
    // Unsigned 8-bit sound is centred on 128, so 0 becomes -1 and 255 becomes 127 / 128.
    return (p[index] - 128) / 128.0f;
  case AV_SAMPLE_FMT_S16:
    return reinterpret_cast<const int16_t *>(p)[index] / 32768.0f;
  case AV_SAMPLE_FMT_S32:
    return static_cast<float>(reinterpret_cast<const int32_t *>(p)[index] / 2147483648.0);
  case AV_SAMPLE_FMT_FLT:
    return reinterpret_cast<const float *>(p)[index];
  case AV_SAMPLE_FMT_DBL:
    return static_cast<float>(reinterpret_cast<const double *>(p)[index]);
  default:
    return 0;
  }
}

} // namespace

std::unique_ptr<AudioDecoder> AudioDecoder::open(const AudioTrack &track, std::string &error) {
  const AVCodecID id = codecFor(track.encoding);
  const AVCodec *codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (codec == nullptr) {
    error = std::string("no decoder for ") + track.encodingName();
    return nullptr;
  }
  std::unique_ptr<AudioDecoder> d(new AudioDecoder);
  d->m_ctx.reset(avcodec_alloc_context3(codec));
  d->m_frame.reset(av_frame_alloc());
  d->m_packet.reset(av_packet_alloc());
  if (!d->m_ctx || !d->m_frame || !d->m_packet) {
    error = "out of memory";
    return nullptr;
  }
  AVCodecContext &c = *d->m_ctx;
  c.sample_rate = track.clockRate;
  av_channel_layout_default(&c.ch_layout, track.channels);
  if (track.encoding == AudioEncoding::G726_32)
    c.bits_per_coded_sample = 4; // 32 kbit/s at 8 kHz
  if (track.encoding == AudioEncoding::AacGeneric && track.configLength > 0) {
    // The configuration has to be in place before avcodec_open2 reads it. The extra zeroed bytes
    // are there because libavcodec's readers may run past the end of the data.
    c.extradata = static_cast<uint8_t *>(
        av_mallocz(track.configLength + AV_INPUT_BUFFER_PADDING_SIZE)); // freed with the context
    if (c.extradata == nullptr) {
      error = "out of memory";
      return nullptr;
    }
    std::memcpy(c.extradata, track.config.data(), track.configLength);
    c.extradata_size = static_cast<int>(track.configLength);
  }
  if (const int rc = avcodec_open2(&c, codec, nullptr); rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    error = std::string("the ") + track.encodingName() + " decoder did not open: " + text;
    return nullptr;
  }
  d->m_rate = track.clockRate;
  // Sized once for the largest unit decode accepts plus the padding, so decoding never has to grow
  // it.
  d->m_input.assign(kMaxAudioPayload + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  return d;
}

bool AudioDecoder::appendMono(const AVFrame &f, std::vector<int16_t> &out) const {
  const int channels = std::max(1, f.ch_layout.nb_channels);
  if (f.nb_samples < 0 || f.nb_samples > kMaxFrameSamples)
    return false;
  // The formats are checked before the loop and must match the cases of sampleAt, whose default
  // would otherwise turn an unknown format into silence.
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f.format))) {
  case AV_SAMPLE_FMT_U8:
  case AV_SAMPLE_FMT_S16:
  case AV_SAMPLE_FMT_S32:
  case AV_SAMPLE_FMT_FLT:
  case AV_SAMPLE_FMT_DBL:
    break;
  default:
    return false;
  }
  for (int i = 0; i < f.nb_samples; ++i) {
    float sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += sampleAt(f, c, i, channels);
    // The mean of the channels cannot clip where their sum could: 0.9 and 0.7 give 0.8.
    out.push_back(toS16(sum / static_cast<float>(channels)));
  }
  return true;
}

bool AudioDecoder::decode(const uint8_t *data, int32_t length, std::vector<int16_t> &out) {
  if (data == nullptr || length <= 0 || length > kMaxAudioPayload)
    return false;
  std::memcpy(m_input.data(), data, static_cast<size_t>(length));
  // The buffer still holds the previous unit, so the padding is zeroed anew behind each one.
  std::memset(m_input.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  m_packet->data = m_input.data();
  m_packet->size = length;
  const int rc = avcodec_send_packet(m_ctx.get(), m_packet.get());
  // The packet only borrows m_input, so its pointer is dropped as soon as the codec has taken the
  // unit.
  m_packet->data = nullptr;
  m_packet->size = 0;
  if (rc < 0)
    return false;
  // Lets a frame that cannot be converted undo the samples of this unit while those the caller had
  // already collected stay.
  const size_t before = out.size();
  // One unit may yield several frames or none; with none the call still returns true and appends
  // nothing.
  while (avcodec_receive_frame(m_ctx.get(), m_frame.get()) == 0) {
    // AAC's own configuration decides its rate, which a description may state otherwise.
    if (m_frame->sample_rate > 0)
      m_rate = m_frame->sample_rate;
    const bool ok = appendMono(*m_frame, out);
    av_frame_unref(m_frame.get());
    if (!ok) {
      out.resize(before);
      return false;
    }
  }
  return true;
}

} // namespace dvr::audio
