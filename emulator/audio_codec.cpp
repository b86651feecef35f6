/*
 * Describes the emulator's sound codecs to an RTP client and generates the test sound itself. Tone
 * and beeps are pure functions of a sample or tick number, with no state between calls. Sound and
 * picture use the same beep period and length, so they coincide when both counters start from the
 * same moment.
 */
#include "audio_codec.h"

#include <cmath>
#include <numbers>

namespace emu {

namespace {
constexpr int kBeepPeriodSeconds = 2;
constexpr int kBeepsPerSecond = 10; // a beep lasts 1/10 s
constexpr double kAmplitude = 0.5;

// Unlike plain %, the result is never negative for a positive m: floorMod(-1, 5) is 4. This keeps
// the beep pattern regular for numbers below zero.
int64_t floorMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }
} // namespace

std::optional<AudioCodec> audioCodecByName(const std::string &name) {
  if (name == "pcmu")
    return AudioCodec::Pcmu;
  if (name == "pcma")
    return AudioCodec::Pcma;
  if (name == "g726")
    return AudioCodec::G726;
  if (name == "aac")
    return AudioCodec::Aac;
  return std::nullopt;
}

const char *audioCodecName(AudioCodec c) {
  switch (c) {
  case AudioCodec::Pcmu:
    return "PCMU";
  case AudioCodec::Pcma:
    return "PCMA";
  case AudioCodec::G726:
    return "G726-32";
  case AudioCodec::Aac:
    return "AAC";
  }
  return "?";
}

int audioPayloadType(AudioCodec c) {
  switch (c) {
  case AudioCodec::Pcmu:
    return 0;
  case AudioCodec::Pcma:
    return 8;
  default:
    return kAudioDynamicPayloadType;
  }
}

int audioClockRate(AudioCodec c) { return c == AudioCodec::Aac ? 16000 : 8000; }

int audioPacketSamples(AudioCodec c) { return c == AudioCodec::Aac ? 1024 : 160; }

std::string audioSdp(AudioCodec c, const std::string &aacConfigHex) {
  const std::string pt = std::to_string(audioPayloadType(c));
  std::string s = "m=audio 0 RTP/AVP " + pt + "\r\n";
  switch (c) {
  case AudioCodec::Pcmu:
    s += "a=rtpmap:0 PCMU/8000\r\n";
    break;
  case AudioCodec::Pcma:
    s += "a=rtpmap:8 PCMA/8000\r\n";
    break;
  case AudioCodec::G726:
    s += "a=rtpmap:" + pt + " G726-32/8000\r\n";
    break;
  case AudioCodec::Aac:
    s += "a=rtpmap:" + pt + " mpeg4-generic/" + std::to_string(audioClockRate(c)) + "/1\r\n";
    // Size (13 bits) and index (3 bits) make a 16-bit header for each access unit, which the
    // packets have to match.
    s += "a=fmtp:" + pt +
         " streamtype=5; profile-level-id=15; mode=AAC-hbr; config=" + aacConfigHex +
         "; sizelength=13; indexlength=3; indexdeltalength=3\r\n";
    break;
  }
  return s;
}

int toneFrequency(int channelIndex) { return 300 + 100 * channelIndex; }

bool inBeep(int64_t n, int rate) {
  // Whole-number form of "position < rate / 10": at 8000 the period is 16000 samples and 0 to 799
  // are in the beep.
  return floorMod(n, int64_t{kBeepPeriodSeconds} * rate) * kBeepsPerSecond < rate;
}

bool pictureInBeep(int64_t tick, int fps) {
  // At 25 fps the period is 50 ticks, and ticks 0, 1 and 2 qualify (2 * 10 < 25, 3 * 10 is not).
  return floorMod(tick, int64_t{kBeepPeriodSeconds} * fps) * kBeepsPerSecond < fps;
}

double toneSample(int64_t n, int rate, int channelIndex, bool beeps) {
  if (beeps && !inBeep(n, rate)) {
    return 0;
  }
  // The phase from whole cycles dropped exactly, so the tone stays clean however long it runs.
  const int64_t f = toneFrequency(channelIndex);
  // 300 Hz at rate 8000 and n = 90 gives 27000 mod 8000 = 3000, a phase of 0.375. Beeps start at
  // multiples of two seconds, where the phase is 0.
  const double phase = static_cast<double>(floorMod(f * n, rate)) / rate;
  return kAmplitude * std::sin(2 * std::numbers::pi * phase);
}

} // namespace emu
