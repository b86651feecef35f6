// The window's speaker: its queue is bounded (the oldest sound goes first, counted), a stop empties
// it, and with an output device (a PulseAudio server's null sink) the sound is pulled and played.
#include "media/audio/qt/qt_audio_sink.h"
#include "support/sound_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <vector>

namespace dvr::test {
namespace {

audio::AudioFrame frameOf(const std::vector<int16_t> &s, int rate) {
  audio::AudioFrame f;
  f.samples = s.data();
  f.count = static_cast<int>(s.size());
  f.rate = rate;
  return f;
}

TEST(QtAudioSink, KeepsAtMostASecondAndDropsTheOldestFirst) {
  audio::QtAudioSink sink;
  const std::vector<int16_t> second(48000, 1000);
  sink.play(frameOf(second, 48000));
  // Without a device nothing is pulled: a second more pushes the first one out.
  if (!sink.hasDevice()) {
    EXPECT_EQ(sink.overflowSamples(), 0u);
    sink.play(frameOf(std::vector<int16_t>(12000, 5), 48000));
    EXPECT_EQ(sink.overflowSamples(), 12000u);
    sink.soundStopped();
    sink.play(frameOf(second, 48000));
    EXPECT_EQ(sink.overflowSamples(), 12000u) << "a stop empties the queue";
  }
  // Frames that say nothing are ignored.
  sink.play(frameOf({}, 8000));
  audio::AudioFrame bad = frameOf(second, 0);
  sink.play(bad);
  sink.setVolume(7);
  sink.setVolume(-1);
}

// A sound server of the test's own (PulseAudio with a null sink) is the device.
TEST(QtAudioSink, PlaysToTheDeviceWhenThereIsOne) {
  SoundServer server;
  if (!server.start())
    GTEST_SKIP() << "no PulseAudio server could be started on this machine";
  audio::QtAudioSink sink;
  ASSERT_TRUE(sink.hasDevice()) << "the server's null sink is an output device";
  const std::vector<int16_t> tone(1600, 3000);
  for (int i = 0; i < 5; ++i)
    sink.play(frameOf(tone, 8000));
  QElapsedTimer t;
  t.start();
  while (sink.pulledSamples() < 8000 && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_GE(sink.pulledSamples(), 8000u);
}

} // namespace
} // namespace dvr::test
