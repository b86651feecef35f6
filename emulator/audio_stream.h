#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec.h"
#include "audio_encoder.h"
#include "rtp_packetizer.h"

// The sound of one connection as RTP on interleave 2 (sender reports on 3): the channel's tone
// encoded ahead of the clock (the sound is synthetic, so the encoder's frame size and delay cost
// no latency) and sent packet by packet as the connection's media clock passes each packet's
// last sample, as a live source would. 8 kHz codecs go 20 ms per packet; AAC one access unit per
// packet behind the RFC 3640 AU header section (one 16-bit header: 13 bits size, 3 bits index).
namespace emu {

class AudioStream {
public:
  AudioStream(AudioCodec codec, int channelIndex, bool beeps, uint32_t ssrc);
  ~AudioStream();

  int rate() const { return rate_; }
  bool running() const { return encoder_ != nullptr; }
  // Switches the sound on from media sample `position` (a fresh encoder; the first packet starts
  // at the packet boundary at or before it and carries the marker). False with the reason.
  bool start(int64_t position, std::string &error);
  void stop();
  // Appends the packets whose samples all lie before media sample `position`.
  void appendDue(int64_t position, std::vector<uint8_t> &out);
  // Appends a sender report that pairs `unixTime` with the RTP time of media sample `position`.
  void appendSenderReport(double unixTime, int64_t position, std::vector<uint8_t> &out) const;

private:
  void encodeThrough(int64_t position);
  void appendPacket(const uint8_t *payload, size_t size, int64_t firstSample,
                    std::vector<uint8_t> &out);

  const AudioCodec codec_;
  const int channel_;
  const bool beeps_;
  const int rate_;
  const int packetSamples_;
  RtpStream rtp_;
  std::unique_ptr<AudioEncoder> encoder_;
  int64_t encodedUpTo_ = 0; // samples handed to the encoder
  bool firstPacket_ = true;
  // G.711 and G.726: the encoded byte stream not yet sent and the sample its first byte starts.
  std::deque<uint8_t> bytes_;
  int64_t bytesStart_ = 0;
  // AAC: access units not yet sent.
  std::deque<EncodedAudio> units_;
  std::vector<float> samples_;
  std::vector<EncodedAudio> encoded_;
};

} // namespace emu
