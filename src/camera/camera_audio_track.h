#pragma once

// A camera's sound as the sound path reads a recorder's audio track: which of the encodings it
// decodes (G.711 u-law and A-law, G.726 at 32 kbit/s, AAC), at what rate, with AAC's
// configuration. libavformat has already read the camera's session description.

#include "protocol/audio_track.h"

#include <string>

struct AVCodecParameters;

namespace dvr::camera {

// The track of an audio stream libavformat opened; Unsupported, with the reason, for another
// encoding, an implausible rate or channel count, or a configuration longer than kept.
AudioTrack audioTrackOfStream(const AVCodecParameters &parameters);

// "PCMU/8000", "mpeg4-generic/16000/2": the encoding, the rate and, beyond one, the channels.
std::string audioTrackText(const AudioTrack &track);

} // namespace dvr::camera
