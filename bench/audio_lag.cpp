// Measures how far a channel's sound and picture lie apart once both are placed on the recorder's
// clock through their own tracks' sender reports, against a dvr-emulator started with --audio and
// --av-sync (a 100-ms beep every 2 s, and white pictures during the same 100 ms). Each beep's first
// loud sample is placed with the audio track's reports (LiveAudio, the path a player uses), each
// run of white pictures' first picture with the video track's reports (its RTP timestamp, from
// the same packets the picture path assembles, decoded by libavcodec to tell white from not).
// Prints one line per beep and the median and the largest distance; each line also says how far
// apart (steady clock) the two were decoded here, which is what a player must buffer to line them
// up.
//
//   audio_lag HOST PORT CHANNEL SECONDS     (CHANNEL 1-based)
#include "media/audio/audio_clock.h"
#include "media/audio/live_audio.h"
#include "media/ffmpeg_handles.h"
#include "media/rtp_assembly.h"
#include "media/steady_now.h"
#include "protocol/dvr_log.h"
#include "protocol/live_session.h"
#include "protocol/wire_bytes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace dvr;

// Beep onsets on the recorder's clock (ms), from the decoded sound.
class OnsetSink final : public audio::AudioSink {
public:
  void play(const audio::AudioFrame &f) override {
    for (int i = 0; i < f.count; ++i) {
      const int level = std::abs(static_cast<int>(f.samples[i]));
      if (level > 3000 && m_quiet >= f.rate / 20 && f.recorderMs) {
        std::lock_guard guard(m_lock);
        onsets.push_back(static_cast<double>(*f.recorderMs) + 1000.0 * i / f.rate);
        arrivals.push_back(static_cast<double>(steadyNowNs()) / 1e6);
      }
      m_quiet = level < 1000 ? m_quiet + 1 : 0;
    }
  }
  void setVolume(double) override {}
  std::mutex m_lock; // guards onsets and arrivals
  std::vector<double> onsets;
  std::vector<double> arrivals; // steady-clock ms at which each onset's packet was decoded

private:
  int m_quiet = 0; // samples of silence in a row
};

// The picture path's first half (RTP assembly) with a decoder that only tells white pictures.
class WhiteProbe final : public MediaPort, private AssemblyOutput {
public:
  explicit WhiteProbe(int channel) : m_channel(channel), m_assembly(*this) {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_ctx.reset(avcodec_alloc_context3(codec));
    avcodec_open2(m_ctx.get(), codec, nullptr);
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    m_videoClock.setRate(90000);
  }
  audio::LiveAudio audio;
  std::mutex m_lock; // guards whiteStarts and whiteArrivals
  std::vector<double> whiteStarts;
  std::vector<double> whiteArrivals; // steady-clock ms at which each was decoded

  void resetSession() override {
    m_assembly.resetSession();
    audio.resetSession();
  }
  void beginReceive() override { m_assembly.beginReceive(); }
  void collectRtpPacket(int ch, const uint8_t *packet, int length) override {
    if (ch != m_channel)
      return;
    if (length >= 12)
      m_packetTs = wire::getBe32(packet + 4);
    m_assembly.collectRtpPacket(ch, packet, length);
  }
  // Every connection has a media clock of its own: only the listened channel's reports count.
  void senderReport(int ch, const SenderReport &report) override {
    if (ch == m_channel)
      m_videoClock.note(report);
  }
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

private:
  void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) override {
    std::vector<uint8_t> copy(bytes, bytes + header.length);
    copy.resize(copy.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_packet->data = copy.data();
    m_packet->size = header.length;
    if (avcodec_send_packet(m_ctx.get(), m_packet.get()) < 0)
      return;
    while (avcodec_receive_frame(m_ctx.get(), m_frame.get()) == 0) {
      const AVFrame &f = *m_frame;
      double sum = 0;
      int n = 0;
      for (int y = 0; y < f.height; y += 8)
        for (int x = 0; x < f.width; x += 8, ++n)
          sum += f.data[0][y * f.linesize[0] + x];
      const bool white = n > 0 && sum / n > 200;
      if (white && !m_white) {
        if (const auto ms = m_videoClock.recorderMs(m_packetTs)) {
          std::lock_guard guard(m_lock);
          whiteStarts.push_back(static_cast<double>(*ms));
          whiteArrivals.push_back(static_cast<double>(steadyNowNs()) / 1e6);
        }
      }
      m_white = white;
    }
  }

  const int m_channel;
  RtpAssembly m_assembly;
  ff::CodecContext m_ctx;
  ff::Frame m_frame;
  ff::Packet m_packet;
  audio::AudioClock m_videoClock; // placement by sender report, at the video track's 90 kHz
  uint32_t m_packetTs = 0;        // of the packet that completed the frame
  bool m_white = false;
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: audio_lag HOST PORT CHANNEL SECONDS\n");
    return 2;
  }
  setSystemLogEnabled(false);
  const int channel = std::atoi(argv[3]) - 1;
  const int seconds = std::atoi(argv[4]);
  WhiteProbe probe(channel);
  OnsetSink sink;
  probe.audio.setSink(&sink);
  LiveSession session;
  RecorderSession &recorder = session.recorder();
  recorder.setMediaPort(&probe);
  recorder.setInputs(argv[1], std::atoi(argv[2]), "admin", "1111");
  recorder.queueLiveLayout(ChannelsOnScreen::of({channel}));
  recorder.startTcpCommThread();
  if (recorder.waitForState({SessionState::AllChannelsPlaying, SessionState::Idle},
                            std::chrono::seconds(30)) != SessionState::AllChannelsPlaying ||
      !probe.audio.listen(recorder, channel)) {
    std::fprintf(stderr, "audio_lag: no sound from the recorder\n");
    recorder.stopTcpCommThread();
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  probe.audio.stop(recorder);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recorder.stopTcpCommThread();
  probe.audio.setSink(nullptr);

  std::vector<double> lags;
  {
    std::scoped_lock guard(sink.m_lock, probe.m_lock);
    for (size_t a = 0; a < sink.onsets.size(); ++a) {
      const double onset = sink.onsets[a];
      double best = 1e18;
      size_t match = 0;
      for (size_t v = 0; v < probe.whiteStarts.size(); ++v) {
        if (std::abs(onset - probe.whiteStarts[v]) < std::abs(best)) {
          best = onset - probe.whiteStarts[v];
          match = v;
        }
      }
      if (std::abs(best) < 1000) {
        lags.push_back(best);
        std::printf("beep at %.0f ms: sound - picture = %+.1f ms on the recorder's clock; "
                    "decoded %+.1f ms apart\n",
                    onset, best, sink.arrivals[a] - probe.whiteArrivals[match]);
      }
    }
  }
  if (lags.empty()) {
    std::printf("av lag: no beep matched a white picture\n");
    return 1;
  }
  std::vector<double> sorted = lags;
  std::sort(sorted.begin(), sorted.end());
  double worst = 0;
  for (const double l : lags)
    worst = std::max(worst, std::abs(l));
  std::printf("av lag (sound - picture, both on the recorder's clock): median %+.1f ms, largest "
              "|%.1f| ms over %zu beeps\n",
              sorted[sorted.size() / 2], worst, lags.size());
  return 0;
}
