#include "audio_stream.h"

#include "byte_order.h"

namespace emu {

namespace {
int64_t floorTo(int64_t v, int64_t step) {
  return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step;
}
// Encoded bytes per sample of the 8 kHz codecs, as a fraction: G.711 one byte, G.726-32 half.
int64_t bytesFor(AudioCodec c, int64_t samples) {
  return c == AudioCodec::G726 ? samples / 2 : samples;
}
} // namespace

AudioStream::AudioStream(AudioCodec codec, int channelIndex, bool beeps, uint32_t ssrc)
    : codec_(codec), channel_(channelIndex), beeps_(beeps), rate_(audioClockRate(codec)),
      packetSamples_(audioPacketSamples(codec)),
      rtp_(ssrc, static_cast<uint8_t>(audioPayloadType(codec)), 2) {}

AudioStream::~AudioStream() = default;

bool AudioStream::start(int64_t position, std::string &error) {
  encoder_ = AudioEncoder::open(codec_, error);
  if (!encoder_) {
    return false;
  }
  encodedUpTo_ = floorTo(position, packetSamples_);
  bytesStart_ = encodedUpTo_;
  bytes_.clear();
  units_.clear();
  firstPacket_ = true;
  return true;
}

void AudioStream::stop() {
  encoder_.reset();
  bytes_.clear();
  units_.clear();
}

void AudioStream::encodeThrough(int64_t position) {
  const int frame = encoder_->frameSamples();
  // AAC holds a frame back and puts its delay in front, so it is fed two frames further.
  const int64_t target = position + 2 * static_cast<int64_t>(frame) + packetSamples_;
  while (encodedUpTo_ < target) {
    samples_.resize(static_cast<size_t>(frame));
    for (int i = 0; i < frame; ++i) {
      samples_[static_cast<size_t>(i)] =
          static_cast<float>(toneSample(encodedUpTo_ + i, rate_, channel_, beeps_));
    }
    encoded_.clear();
    if (!encoder_->encode(samples_.data(), encodedUpTo_, encoded_)) {
      return; // an encoder failure leaves the sound silent rather than the stream broken
    }
    encodedUpTo_ += frame;
    for (auto &e : encoded_) {
      if (codec_ == AudioCodec::Aac) {
        units_.push_back(std::move(e));
      } else {
        bytes_.insert(bytes_.end(), e.data.begin(), e.data.end());
      }
    }
  }
}

void AudioStream::appendPacket(const uint8_t *payload, size_t size, int64_t firstSample,
                               std::vector<uint8_t> &out) {
  // RFC 3640: every packet holding a whole access unit is marked; the others mark the start of
  // a talk spurt, here the switch-on.
  const bool marker = codec_ == AudioCodec::Aac || firstPacket_;
  firstPacket_ = false;
  rtp_.appendPacket(payload, size, marker, static_cast<uint32_t>(firstSample), out);
}

void AudioStream::appendDue(int64_t position, std::vector<uint8_t> &out) {
  if (!encoder_) {
    return;
  }
  encodeThrough(position);
  if (codec_ == AudioCodec::Aac) {
    std::vector<uint8_t> payload;
    while (!units_.empty() && units_.front().firstSample + packetSamples_ <= position) {
      const EncodedAudio &u = units_.front();
      const size_t size = u.data.size();
      if (size >= (1u << 13)) {
        units_.pop_front(); // beyond what the 13-bit AU-size can say; never at 32 kbit/s
        continue;
      }
      payload.assign(4, 0);
      putBe16(&payload[0], 16);                               // AU-headers-length in bits
      putBe16(&payload[2], static_cast<uint16_t>(size << 3)); // AU-size, AU-index 0
      payload.insert(payload.end(), u.data.begin(), u.data.end());
      appendPacket(payload.data(), payload.size(), u.firstSample, out);
      units_.pop_front();
    }
    return;
  }
  const size_t packetBytes = static_cast<size_t>(bytesFor(codec_, packetSamples_));
  std::vector<uint8_t> payload(packetBytes);
  while (bytes_.size() >= packetBytes && bytesStart_ + packetSamples_ <= position) {
    std::copy(bytes_.begin(), bytes_.begin() + static_cast<long>(packetBytes), payload.begin());
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(packetBytes));
    appendPacket(payload.data(), payload.size(), bytesStart_, out);
    bytesStart_ += packetSamples_;
  }
}

void AudioStream::appendSenderReport(double unixTime, int64_t position,
                                     std::vector<uint8_t> &out) const {
  rtp_.appendSenderReport(unixTime, static_cast<uint32_t>(position), out);
}

} // namespace emu
