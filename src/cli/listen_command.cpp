// dvr-cli listen: records N seconds of a channel's live sound into a WAV file, with the figures of
// the sound path.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "connections/connection_hub.h"
#include "media/audio/wav_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dvr::cli {

namespace {

using namespace std::chrono_literals;

// How long the recorder has to answer a sound on/off command.
constexpr auto kReplyTimeout = 10s;
// Beyond the seconds asked for, how long the sound may take to arrive before the command gives up.
constexpr auto kSlack = 15s;

// Ctrl-C or SIGTERM ends the recording early; the partial file goes.
std::atomic<bool> g_cancelListen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
extern "C" void cancelListen(int) { g_cancelListen.store(true); }

bool namesAWav(const std::string &path) {
  if (path.size() < 5)
    return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return ext == ".wav" && base.size() > 4;
}

// Writes the channel's sound into the file until it holds `target` samples. Lost packets are
// filled with silence from their RTP timestamps, so the file keeps the recorder's timing.
class WavRecording final : public audio::AudioSink {
public:
  WavRecording(audio::WavWriter &writer, uint64_t target) : m_writer(writer), m_target(target) {}

  void play(const audio::AudioFrame &frame) override {
    std::lock_guard guard(m_lock);
    if (m_done)
      return;
    if (frame.rate != m_writer.rate()) {
      m_otherRate = frame.rate; // the file's header states the described rate: not this sound
      return;
    }
    if (m_started && frame.afterGap) {
      const auto gap = static_cast<int32_t>(frame.rtpTimestamp - m_nextTs);
      // At most a second of silence: beyond that the stream started again rather than lost.
      if (gap > 0 && gap <= frame.rate)
        writeSilence(static_cast<uint64_t>(gap));
    }
    m_started = true;
    m_nextTs = frame.rtpTimestamp + static_cast<uint32_t>(frame.count);
    const uint64_t room = m_target - m_writer.samples();
    const auto n =
        static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(frame.count)));
    if (!m_writer.append(frame.samples, n))
      m_failed = true;
    finishIfFull();
  }
  void setVolume(double) override {} // the file keeps the sound as it came

  // Waits until the file is full, the deadline passes or `stop` says so.
  template <typename Stop>
  bool waitFull(std::chrono::steady_clock::time_point deadline, Stop stop) {
    std::unique_lock guard(m_lock);
    while (!m_done && !stop()) {
      if (m_full.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() + 200ms)) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= deadline)
        break;
    }
    m_done = true; // nothing more is written from here on
    return m_writer.samples() == m_target && !m_failed;
  }
  bool failed() const {
    std::lock_guard guard(m_lock);
    return m_failed;
  }
  // The rate of sound that did not match the described one (0: none came).
  int otherRate() const {
    std::lock_guard guard(m_lock);
    return m_otherRate;
  }

private:
  void writeSilence(uint64_t count) {
    static constexpr int16_t kZeros[512] = {};
    while (count > 0 && m_writer.samples() < m_target) {
      const uint64_t n = std::min<uint64_t>({count, 512, m_target - m_writer.samples()});
      if (!m_writer.append(kZeros, static_cast<size_t>(n))) {
        m_failed = true;
        return;
      }
      count -= n;
    }
  }
  void finishIfFull() {
    if (m_writer.samples() >= m_target || m_failed) {
      m_done = true;
      m_full.notify_all();
    }
  }

  audio::WavWriter &m_writer;
  const uint64_t m_target;
  mutable std::mutex m_lock; // guards the writer and everything below
  std::condition_variable m_full;
  bool m_done = false;
  bool m_failed = false;
  bool m_started = false;
  uint32_t m_nextTs = 0;
  int m_otherRate = 0;
};

// Asks for the channel's sound off and waits (briefly) for the answer, so that the recorder has
// it before the connection goes.
void switchOff(RecorderSession &recorder, audio::LiveAudio &audio) {
  const uint64_t before = recorder.audioTransferReplies().count();
  const int channel = audio.channel();
  audio.stop(recorder);
  if (channel >= 0 && recorder.status().connected())
    recorder.audioTransferReplies().waitAfter(before, kReplyTimeout);
}

} // namespace

int listenCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto exit = parseCommon("listen", args, {}, {"--channel", "--seconds", "--out"}, options))
    return *exit;
  for (const char *required : {"--channel", "--seconds", "--out"}) {
    std::string ignored;
    if (auto why = requiredOption(options, required, ignored))
      return argumentError(options, *why);
  }
  long channelNumber = 0;
  if (auto why = wholeNumberOption(options, "--channel", 1, 16, channelNumber))
    return argumentError(options, *why);
  double seconds = 0;
  if (auto why = secondsOption(options, "--seconds", 0, true, 3600, seconds))
    return argumentError(options, *why);
  const std::string out = options.extra["--out"];
  if (!namesAWav(out))
    return argumentError(options,
                         "--out " + out + ": listen writes WAV files only; name it FILE.wav");
  // The wire numbers channels from 0, as every channel field of the protocol does.
  const int channel = static_cast<int>(channelNumber) - 1;

  HeadlessView view;
  DiscardingTiles tiles(view);
  LiveConnection owner = ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view);
  RecorderSession &recorder = owner.recorder();
  audio::LiveAudio &audio = owner.pipeline().audio();
  recorder.setInputs(options.host, options.port, options.id, options.password);
  recorder.queueLiveLayout(ChannelsOnScreen{}); // sound only: no pictures to decode
  recorder.startTcpCommThread();

  const SessionState reached = recorder.waitForState(
      {SessionState::AllChannelsPlaying, SessionState::Idle}, std::chrono::seconds(30));
  auto fail = [&](const std::string &status, const std::string &detail) {
    recorder.stopTcpCommThread();
    return sessionFailed(options, status, detail);
  };
  if (reached != SessionState::AllChannelsPlaying) {
    const SessionStatus status = recorder.status();
    return fail(status.active() ? "Connection Failed" : status.text, "");
  }
  if (channel >= recorder.channelCount())
    return fail("No Such Channel",
                "the recorder has " + std::to_string(recorder.channelCount()) + " channels");
  const std::optional<AudioTrack> track = recorder.audioTrack(channel);
  if (!track)
    return fail("No Audio Track",
                "the recorder describes no sound for channel " + std::to_string(channel + 1));
  if (!track->playable())
    return fail("Unsupported Audio", track->problem);

  // Every channel has logged in once the session says all play, but a channel's PLAY reply may
  // still be on its way, and a channel takes requests only after it.
  const auto readyBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!recorder.channelReady(channel) && recorder.status().active() &&
         std::chrono::steady_clock::now() < readyBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  std::string error;
  std::unique_ptr<audio::WavWriter> writer = audio::WavWriter::create(out, track->clockRate, error);
  if (!writer)
    return fail("Cannot Write", error);
  const auto target = static_cast<uint64_t>(seconds * track->clockRate + 0.5);
  WavRecording recording(*writer, std::max<uint64_t>(1, target));
  audio.setSink(&recording);

  const uint64_t repliesBefore = recorder.audioTransferReplies().count();
  if (!audio.listen(recorder, channel)) {
    audio.setSink(nullptr);
    return fail("Not Sent", "the sound could not be switched on");
  }
  const std::optional<int> answer =
      recorder.audioTransferReplies().waitAfter(repliesBefore, kReplyTimeout);
  if (!answer || *answer < 0) {
    audio.setSink(nullptr);
    audio.deselect();
    return fail(answer ? "Refused" : "No Audio Reply",
                answer
                    ? "the recorder refused the sound of channel " + std::to_string(channel + 1) +
                          " (result " + std::to_string(*answer) + ")"
                    : "no answer within " + std::to_string(kReplyTimeout.count()) + " s");
  }

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)) + kSlack;
  struct sigaction action {};
  action.sa_handler = cancelListen;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  const bool full = recording.waitFull(
      deadline, [&] { return g_cancelListen.load() || !recorder.status().connected(); });
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  switchOff(recorder, audio);
  audio.setSink(nullptr);
  const audio::AudioStatsSnapshot stats = audio.stats();
  const SessionStatus status = recorder.status();
  recorder.stopTcpCommThread();

  if (!full) {
    if (g_cancelListen.load()) {
      sessionFailed(options, "Cancelled",
                    "stopped before " + out + " was complete; no file written");
      return 130;
    }
    if (recording.failed())
      return sessionFailed(options, "Cannot Write", "writing " + out + " failed");
    if (!status.connected())
      return sessionFailed(options, status.text, "the session ended before the sound was recorded");
    if (recording.otherRate() != 0)
      return sessionFailed(options, "Unsupported Audio",
                           "the sound decodes at " + std::to_string(recording.otherRate()) +
                               " Hz, the description says " + std::to_string(track->clockRate));
    return sessionFailed(options, stats.decodedSamples == 0 ? "No Sound" : "Incomplete Sound",
                         "got " + std::to_string(writer->samples()) + " of " +
                             std::to_string(target) + " samples in time");
  }
  if (!writer->commit(error))
    return sessionFailed(options, "Cannot Write", error);

  const double recorded = static_cast<double>(writer->samples()) / track->clockRate;
  if (options.json) {
    std::printf("{\"status\": \"Done\", \"channel\": %d, \"codec\": %s, \"rate\": %d, "
                "\"samples\": %llu, \"seconds\": %.3f, \"packets\": %llu, \"lost\": %llu, "
                "\"late\": %llu, \"errors\": %llu, \"decode_errors\": %llu, \"dropped\": %llu, "
                "\"cpu_ms\": %.3f, \"file\": %s}\n",
                channel + 1, jsonString(track->encodingName()).c_str(), track->clockRate,
                static_cast<unsigned long long>(writer->samples()), recorded,
                static_cast<unsigned long long>(stats.packets),
                static_cast<unsigned long long>(stats.lost),
                static_cast<unsigned long long>(stats.late),
                static_cast<unsigned long long>(stats.malformed),
                static_cast<unsigned long long>(stats.decodeErrors),
                static_cast<unsigned long long>(stats.dropped()), stats.cpuNs / 1e6,
                jsonString(out).c_str());
  } else {
    std::printf("status: Done\nchannel: %d\ncodec: %s\nrate: %d\nsamples: %llu\nseconds: %.3f\n"
                "packets: %llu\nlost: %llu\nlate: %llu\nerrors: %llu\ndecode errors: %llu\n"
                "dropped: %llu\ncpu ms: %.3f\nfile: %s\n",
                channel + 1, track->encodingName(), track->clockRate,
                static_cast<unsigned long long>(writer->samples()), recorded,
                static_cast<unsigned long long>(stats.packets),
                static_cast<unsigned long long>(stats.lost),
                static_cast<unsigned long long>(stats.late),
                static_cast<unsigned long long>(stats.malformed),
                static_cast<unsigned long long>(stats.decodeErrors),
                static_cast<unsigned long long>(stats.dropped()), stats.cpuNs / 1e6, out.c_str());
  }
  return 0;
}

} // namespace dvr::cli
