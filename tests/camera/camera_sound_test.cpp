// A camera's sound on its way to a wall's speaker: nothing is decoded while nobody listens, the
// speaker gets the tone in order with a lost packet marked as a gap, and a speaker that detached
// or a stream that ended hears nothing more.
#include "camera/camera_sound.h"
#include "media/audio_test_signal.h"

#include <gtest/gtest.h>

#include <vector>

namespace dvr::test {
namespace {

class HeardSound final : public audio::AudioSink {
public:
  void play(const audio::AudioFrame &frame) override {
    samples.insert(samples.end(), frame.samples, frame.samples + frame.count);
    starts.push_back(frame.rtpTimestamp);
    gaps.push_back(frame.afterGap);
  }
  void setVolume(double v) override { volume = v; }
  void soundStopped() override { ++stops; }
  std::vector<int16_t> samples;
  std::vector<uint32_t> starts;
  std::vector<bool> gaps;
  double volume = -1;
  int stops = 0;
};

TEST(CameraSound, DecodesOnlyForASpeakerInOrderWithGapsAndStopsWithTheStream) {
  camera::CameraSound sound;
  EXPECT_FALSE(sound.track()) << "no stream yet";
  sound.audioStarting(pcmuTrack());
  ASSERT_TRUE(sound.track());
  // 20-ms packets of a 700 Hz tone, as the camera source hands them with their sample positions.
  const auto unit = [&](int n) {
    const std::vector<uint8_t> bytes = mulawTone(700, n * 160, 160);
    sound.audioUnit(bytes.data(), static_cast<int32_t>(bytes.size()), n * 160);
  };
  for (int n = 0; n < 5; ++n)
    unit(n);
  EXPECT_EQ(sound.decodedSamples(), 0u) << "nobody listens: nothing decoded";

  HeardSound speaker;
  sound.setSink(&speaker);
  sound.setVolume(0.4);
  EXPECT_DOUBLE_EQ(speaker.volume, 0.4);
  for (int n = 5; n < 55; ++n) {
    if (n != 30) // one packet lost on the way
      unit(n);
  }
  EXPECT_EQ(sound.decodedSamples(), 49u * 160);
  ASSERT_EQ(speaker.starts.size(), 49u);
  EXPECT_EQ(speaker.starts.front(), 5u * 160);
  for (size_t i = 0; i < speaker.gaps.size(); ++i)
    EXPECT_EQ(speaker.gaps[i], speaker.starts[i] == 31u * 160) << i;
  const Dominant d = dominantTone(speaker.samples, 8000);
  EXPECT_EQ(d.hz, 700);
  EXPECT_GT(d.ratio, 20);

  // Detached: told once, and it hears nothing more.
  sound.setSink(nullptr);
  EXPECT_EQ(speaker.stops, 1);
  unit(60);
  EXPECT_EQ(speaker.starts.size(), 49u);

  // The stream ends while a speaker listens: the speaker is told and the track is gone.
  HeardSound next;
  sound.setSink(&next);
  unit(61);
  EXPECT_EQ(next.starts.size(), 1u);
  EXPECT_FALSE(next.gaps.front()) << "a new listener starts without a gap";
  sound.audioStopped();
  EXPECT_EQ(next.stops, 1);
  EXPECT_FALSE(sound.track());
  unit(62);
  EXPECT_EQ(next.starts.size(), 1u) << "nothing after the stream ended";
  sound.setSink(nullptr);
}

} // namespace
} // namespace dvr::test
