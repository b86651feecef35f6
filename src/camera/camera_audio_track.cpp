/*
 * Translates the stream parameters libavformat filled in into the track description that the sound
 * decoder is opened with. The encoding is settled first, then rate, channels and AAC configuration
 * are checked, and the first failure ends the work with a reason.
 */
#include "camera/camera_audio_track.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace dvr::camera {

namespace {

// The rates RTP audio is sent at go up to 96 kHz; eight channels is more than a camera has.
constexpr int kMaxRate = 96000;
constexpr int kMaxChannels = 8;

// Starts from a fresh track, so a refused stream carries the reason and none of the values
// gathered before the refusal.
AudioTrack unsupported(const char *problem) {
  AudioTrack track;
  track.problem = problem;
  return track;
}

} // namespace

AudioTrack audioTrackOfStream(const AVCodecParameters &parameters) {
  AudioTrack track;
  switch (parameters.codec_id) {
  case AV_CODEC_ID_PCM_MULAW:
    track.encoding = AudioEncoding::Pcmu;
    break;
  case AV_CODEC_ID_PCM_ALAW:
    track.encoding = AudioEncoding::Pcma;
    break;
  case AV_CODEC_ID_ADPCM_G726LE:
    // RTP's G726-16/24/32/40 all arrive as this codec; only 32 kbit/s (4 bits a sample) is ours.
    if (parameters.bits_per_coded_sample != 4)
      return unsupported("G.726 at another rate than 32 kbit/s");
    track.encoding = AudioEncoding::G726_32;
    break;
  case AV_CODEC_ID_AAC:
    track.encoding = AudioEncoding::AacGeneric;
    break;
  default:
    return unsupported("an encoding the sound path does not decode");
  }
  if (parameters.sample_rate <= 0 || parameters.sample_rate > kMaxRate)
    return unsupported("no plausible sample rate");
  // A channel count that was not filled in is taken as mono and does not refuse the stream.
  const int channels = parameters.ch_layout.nb_channels > 0 ? parameters.ch_layout.nb_channels : 1;
  if (channels > kMaxChannels)
    return unsupported("more channels than a camera's sound has");
  track.clockRate = parameters.sample_rate;
  track.channels = channels;
  if (track.encoding == AudioEncoding::AacGeneric) {
    if (parameters.extradata_size <= 0 || parameters.extradata == nullptr)
      return unsupported("AAC without its configuration");
    // Must stay ahead of the memcpy, since this check is what bounds the copy into the track's
    // config.
    if (static_cast<size_t>(parameters.extradata_size) > kMaxAudioConfig)
      return unsupported("an AAC configuration longer than kept");
    std::memcpy(track.config.data(), parameters.extradata,
                static_cast<size_t>(parameters.extradata_size));
    track.configLength = static_cast<size_t>(parameters.extradata_size);
  }
  return track;
}

std::string audioTrackText(const AudioTrack &track) {
  // A refused track may have been given up before its rate was set, so only the encoding's name is
  // shown.
  if (!track.playable())
    return track.encodingName();
  std::string text = std::string(track.encodingName()) + "/" + std::to_string(track.clockRate);
  if (track.channels > 1)
    text += "/" + std::to_string(track.channels);
  return text;
}

} // namespace dvr::camera
