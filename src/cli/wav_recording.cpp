/*
 * Puts decoded sound into a WAV file up to a target number of samples. Frames arrive through
 * play(), which writes under a lock, fills gaps with silence and marks the recording done when it
 * is full or a write fails. waitFull() sleeps on the same lock's condition and closes the
 * recording to later frames when it returns. The signal handler only sets a flag, which a caller
 * can pass on as the stop test.
 */
#include "cli/wav_recording.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>

namespace dvr::cli {

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
extern "C" void onListenInterrupt(int) { g_interrupted.store(true); }

} // namespace

bool namesAWav(const std::string &path) {
  // The shortest name accepted is five characters long, as in "a.wav".
  if (path.size() < 5)
    return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The base is measured apart from the folder: "dir/.wav" has the extension but a base of 4, so
  // it is refused.
  return ext == ".wav" && base.size() > 4;
}

void WavRecording::play(const audio::AudioFrame &frame) {
  std::lock_guard guard(m_lock);
  if (m_done)
    return;
  if (frame.rate != m_writer.rate()) {
    m_otherRate = frame.rate; // the file's header states another rate: not this sound
    return;
  }
  if (m_started && frame.afterGap) {
    // The signed difference survives the timestamp's wrap: expecting 4294967200 and getting 64
    // gives 160 samples. A late frame comes out negative and adds no silence.
    const auto gap = static_cast<int32_t>(frame.rtpTimestamp - m_nextTs);
    // At most a second of silence: beyond that the stream started again rather than lost.
    if (gap > 0 && gap <= frame.rate)
      writeSilence(static_cast<uint64_t>(gap));
  }
  m_started = true;
  m_nextTs = frame.rtpTimestamp + static_cast<uint32_t>(frame.count);
  // Cannot go below zero, since writing stops at the target; silence just written may leave 0. The
  // last frame is cut to fit.
  const uint64_t room = m_target - m_writer.samples();
  const auto n = static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(frame.count)));
  if (!m_writer.append(frame.samples, n))
    m_failed = true;
  finishIfFull();
}

bool WavRecording::failed() const {
  std::lock_guard guard(m_lock);
  return m_failed;
}

int WavRecording::otherRate() const {
  std::lock_guard guard(m_lock);
  return m_otherRate;
}

void WavRecording::writeSilence(uint64_t count) {
  static constexpr int16_t kZeros[512] = {};
  while (count > 0 && m_writer.samples() < m_target) {
    // A gap of 1200 goes out as 512, 512 and 176, or less if the target comes first.
    const uint64_t n = std::min<uint64_t>({count, 512, m_target - m_writer.samples()});
    if (!m_writer.append(kZeros, static_cast<size_t>(n))) {
      m_failed = true;
      return;
    }
    count -= n;
  }
}

void WavRecording::finishIfFull() {
  // Called with m_lock held. A failure counts as done too, so that waitFull wakes instead of
  // waiting for its deadline.
  if (m_writer.samples() >= m_target || m_failed) {
    m_done = true;
    m_full.notify_all();
  }
}

struct ListenInterrupt::Saved {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

ListenInterrupt::ListenInterrupt() : m_saved(std::make_unique<Saved>()) {
  struct sigaction action {};
  action.sa_handler = onListenInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &m_saved->interrupt);
  sigaction(SIGTERM, &action, &m_saved->terminate);
}

ListenInterrupt::~ListenInterrupt() {
  sigaction(SIGINT, &m_saved->interrupt, nullptr);
  sigaction(SIGTERM, &m_saved->terminate, nullptr);
}

bool ListenInterrupt::requested() { return g_interrupted.load(); }

} // namespace dvr::cli
