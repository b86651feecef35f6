// Feeds arbitrary audio packets and sender reports to the sound path (depacketizer, jitter
// buffer, libavcodec's decoders) and checks that every frame handed to the sink fits what it says.
// The description reader gets its share too: mode 4 reads the track from the input itself.
//
// Input: [mode] then records of [kind][length high][length low][length bytes]. Mode % 5 picks the
// track: PCMU, PCMA, G.726-32, AAC (AAC-hbr, 16 kHz mono), or 4: the bytes up to the first NUL
// are a description whose audio track is used when it is playable. Kind bit 0 set: the record is
// an RTCP sender report of the track, else an RTP packet; bit 1 sends it to another channel.
#include "media/audio/audio_sink.h"
#include "media/audio/live_audio.h"
#include "protocol/audio_track.h"
#include "protocol/dvr_log.h"
#include "protocol/sender_report.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

class CheckingSink final : public dvr::audio::AudioSink {
public:
  void play(const dvr::audio::AudioFrame &f) override {
    if (f.count <= 0 || f.samples == nullptr || f.rate <= 0 || f.count > 1'000'000)
      std::abort();
    volatile int32_t sum = 0;
    for (int i = 0; i < f.count; ++i)
      sum = sum + f.samples[i];
  }
  void setVolume(double) override {}
};

dvr::AudioTrack fixedTrack(int mode) {
  dvr::AudioTrack t;
  t.channels = 1;
  t.clockRate = 8000;
  switch (mode) {
  case 0:
    t.encoding = dvr::AudioEncoding::Pcmu;
    t.payloadType = 0;
    break;
  case 1:
    t.encoding = dvr::AudioEncoding::Pcma;
    t.payloadType = 8;
    break;
  case 2:
    t.encoding = dvr::AudioEncoding::G726_32;
    t.payloadType = 97;
    break;
  default:
    t.encoding = dvr::AudioEncoding::AacGeneric;
    t.payloadType = 97;
    t.clockRate = 16000;
    t.config[0] = 0x14;
    t.config[1] = 0x08;
    t.configLength = 2;
    t.sizeLength = 13;
    t.indexLength = 3;
    t.indexDeltaLength = 3;
    break;
  }
  return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  dvr::setSystemLogEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const int mode = data[0] % 5;
  size_t pos = 1;
  dvr::AudioTrack track;
  if (mode == 4) {
    const auto *text = reinterpret_cast<const char *>(data + pos);
    const size_t end = std::string_view(text, size - pos).find('\0');
    const size_t n = end == std::string_view::npos ? size - pos : end;
    const auto described = dvr::readAudioTrack(std::string_view(text, n));
    pos += n + (end == std::string_view::npos ? 0 : 1);
    if (!described || !described->playable())
      return 0;
    track = *described;
  } else {
    track = fixedTrack(mode);
  }
  dvr::audio::LiveAudio audio;
  CheckingSink sink;
  audio.setSink(&sink);
  std::string error;
  if (!audio.select(0, track, error))
    return 0;
  while (pos + 3 <= size) {
    const uint8_t kind = data[pos];
    const size_t length = static_cast<size_t>(data[pos + 1]) << 8 | data[pos + 2];
    pos += 3;
    const size_t n = length < size - pos ? length : size - pos;
    const int channel = (kind & 2) ? 1 : 0;
    if (kind & 1) {
      if (const auto report = dvr::readSenderReport(data + pos, n))
        audio.senderReport(channel, *report);
    } else {
      audio.collectPacket(channel, data + pos, static_cast<int>(n));
    }
    pos += n;
  }
  audio.setSink(nullptr);
  return 0;
}
