// Plays a channel's live sound through the real speaker path for a while and prints what the
// listener would have heard go wrong: the times the sound device asked for sound that had not
// come (underruns), sound dropped because the device did not keep up, and how far the device's
// pace and the recorder's drifted apart. The device is whatever Qt Multimedia's default output is
// (bench/audio.sh starts a PulseAudio server with a null sink, which takes sound at the real rate).
//
//   audio_playout HOST PORT CHANNEL SECONDS     (CHANNEL 1-based)
#include "media/audio/live_audio.h"
#include "media/audio/qt/qt_audio_sink.h"
#include "protocol/dvr_log.h"
#include "protocol/live_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <cstdlib>

namespace {

using namespace dvr;

// The session's media port for sound alone: pictures are not assembled.
class SoundOnly final : public MediaPort {
public:
  audio::LiveAudio audio;

  void resetSession() override { audio.resetSession(); }
  void beginReceive() override {}
  void collectRtpPacket(int, const uint8_t *, int) override {}
  void collectAudioPacket(int ch, const uint8_t *packet, int length) override {
    audio.collectPacket(ch, packet, length);
  }
  void audioSenderReport(int ch, const SenderReport &report) override {
    audio.senderReport(ch, report);
  }
  void startDecoderThreads(int) override {}
  void stopDecoderThreads() override {}
  void startRenderThread(int) override {}
  void stopRenderThread() override {}
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: audio_playout HOST PORT CHANNEL SECONDS\n");
    return 2;
  }
  setSystemLogEnabled(false);
  const int channel = std::atoi(argv[3]) - 1;
  const int seconds = std::atoi(argv[4]);
  audio::QtAudioSink speaker;
  if (!speaker.hasDevice()) {
    std::fprintf(stderr, "audio_playout: no sound output device\n");
    return 1;
  }
  SoundOnly port;
  port.audio.setSink(&speaker);
  LiveSession session;
  RecorderSession &recorder = session.recorder();
  recorder.setMediaPort(&port);
  recorder.setInputs(argv[1], std::atoi(argv[2]), "admin", "1111");
  recorder.queueLiveLayout(ChannelsOnScreen{});
  recorder.startTcpCommThread();
  if (recorder.waitForState({SessionState::AllChannelsPlaying, SessionState::Idle},
                            std::chrono::seconds(30)) != SessionState::AllChannelsPlaying) {
    std::fprintf(stderr, "audio_playout: the recorder did not connect\n");
    recorder.stopTcpCommThread();
    return 1;
  }
  QElapsedTimer ready;
  ready.start();
  while (!recorder.channelReady(channel) && ready.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!port.audio.listen(recorder, channel)) {
    std::fprintf(stderr, "audio_playout: the sound could not be switched on\n");
    recorder.stopTcpCommThread();
    return 1;
  }

  // The first second fills the queue; the figures count from there.
  uint64_t underrunsAtStart = 0;
  uint64_t pulledAtStart = 0;
  uint64_t decodedAtStart = 0;
  QElapsedTimer clock;
  QTimer::singleShot(1000, [&] {
    underrunsAtStart = speaker.underruns();
    pulledAtStart = speaker.pulledSamples();
    decodedAtStart = port.audio.stats().decodedSamples;
    clock.start();
  });
  QTimer::singleShot((seconds + 1) * 1000, &app, &QCoreApplication::quit);
  app.exec();
  const double elapsed = static_cast<double>(clock.elapsed()) / 1000;
  port.audio.stop(recorder);
  port.audio.setSink(nullptr);
  recorder.stopTcpCommThread();

  const audio::AudioStatsSnapshot stats = port.audio.stats();
  const std::optional<AudioTrack> track = recorder.audioTrack(channel);
  const double rate = track && track->clockRate > 0 ? track->clockRate : 8000;
  const double pulled = static_cast<double>(speaker.pulledSamples() - pulledAtStart);
  const double decoded = static_cast<double>(stats.decodedSamples - decodedAtStart);
  std::printf("played %.1f s of channel %d's sound through the default output device\n", elapsed,
              channel + 1);
  std::printf("  underruns: %llu (the device asked for sound that had not come)\n",
              static_cast<unsigned long long>(speaker.underruns() - underrunsAtStart));
  std::printf("  dropped by the speaker's queue: %llu samples\n",
              static_cast<unsigned long long>(speaker.overflowSamples()));
  std::printf("  device took %.3f s of sound a second; the recorder sent %.3f\n",
              pulled / rate / elapsed, decoded / rate / elapsed);
  std::printf("  packets %llu, lost %llu, late %llu, decode errors %llu\n",
              static_cast<unsigned long long>(stats.packets),
              static_cast<unsigned long long>(stats.lost),
              static_cast<unsigned long long>(stats.late),
              static_cast<unsigned long long>(stats.decodeErrors));
  return 0;
}
