/*
 * One worker thread visits the channels in turn, takes at most one stored frame per visit, decodes
 * it and presents the pictures that come out. When a full round finds nothing it sleeps until
 * frameQueued raises the m_queued count, or until a timeout. Starting and stopping are serialised
 * by m_controlLock and use the same wake-up to end a sleeping worker. The transport code, set from
 * outside, decides whether decoded pictures are shown and whether a silent channel falls back to
 * the logo.
 */
#include "playback_core/playback_render_thread.h"

#include "media/channel_decoder.h"
#include "media/decode_failure_run.h"
#include "media/stream_buffer.h"
#include "media/stream_stats.h"
#include "playback_core/shown_picture_clock.h"
#include "playback_core/transport.h"
#include "protocol/dvr_log.h"
#include "protocol/session_view.h"
#include "protocol/thread_priority.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

namespace dvr {

namespace {

int64_t wallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

} // namespace

// An empty clock falls back to whole seconds of system time. shownClock may be null; shown
// pictures are then not reported.
PlaybackRenderThread::PlaybackRenderThread(SessionView &view, FrameBuffers &buffers,
                                           StreamStats &stats,
                                           const std::atomic<int32_t> &lastErrno, WallClock clock,
                                           ShownPictureClock *shownClock)
    : m_view(view), m_buffers(buffers), m_stats(stats), m_last_errno(lastErrno),
      m_clock(clock ? std::move(clock) : WallClock(wallSeconds)), m_shownClock(shownClock) {}

PlaybackRenderThread::~PlaybackRenderThread() { stopSearchRenderThread(); }

void PlaybackRenderThread::startSearchRenderThread(int count) {
  std::lock_guard control(m_controlLock);
  m_worker.cancel();
  // Comes after cancel(): passing through m_wakeLock makes sure the worker is either really
  // waiting or has yet to test for cancellation, so the wake-up cannot be lost.
  frameQueued();
  m_worker.stop();
  // At least 1, because the worker computes ch modulo count; at most kChannels, because it indexes
  // arrays of that size.
  count = std::clamp(count, 1, media::kChannels);
  m_worker.start("dvr-pb-render",
                 [this, count](const WorkerThread &self) { searchRenderProc(self, count); });
}

void PlaybackRenderThread::stopSearchRenderThread() {
  std::lock_guard control(m_controlLock);
  m_worker.cancel();
  frameQueued();
  m_worker.stop();
}

void PlaybackRenderThread::frameQueued() {
  {
    std::lock_guard guard(m_wakeLock);
    // A count rather than a flag: the worker compares it with the value it last saw, so a frame
    // queued while it was busy ends its next wait at once.
    ++m_queued;
  }
  m_wake.notify_one();
}

void PlaybackRenderThread::transportChanged(int32_t code) {
  m_currPlaySpeed.store(code, std::memory_order_relaxed);
}

int64_t PlaybackRenderThread::lastFrameTime(int ch) const {
  return ch >= 0 && ch < media::kChannels ? m_lastFrameTime[ch].load(std::memory_order_relaxed) : 0;
}

void PlaybackRenderThread::resetSession() {
  // Zero means no picture yet, which keeps the no-video rule from firing.
  for (auto &t : m_lastFrameTime)
    t.store(0, std::memory_order_relaxed);
}

void PlaybackRenderThread::searchRenderProc(const WorkerThread &self, int count) {
  dvr_log("searchRenderProc");
  applyThreadRole(ThreadRole::Render);
  std::mutex codecLock; // the decoders open and close on this thread alone
  // Channels at or above the count are never visited, so they get no decoder.
  std::array<std::unique_ptr<ChannelDecoder>, media::kChannels> decoders;
  for (int ch = 0; ch < count; ++ch) {
    decoders[ch] = std::make_unique<ChannelDecoder>(ch);
    if (!decoders[ch]->open(codecLock)) {
      decoders[ch].reset(); // its frames are taken and dropped; the tile keeps the logo
    }
  }
  auto input = std::make_unique_for_overwrite<uint8_t[]>(media::kDecoderInputSize);
  std::array<DecodeFailureRun, media::kChannels> failures;
  // Every tile of the window takes pictures while the thread runs, and shows the logo after it.
  std::array<std::unique_ptr<ChannelPresenter>, media::kChannels> presenters;
  for (int i = 0; i < media::kChannels; ++i) {
    presenters[i] = std::make_unique<ChannelPresenter>(i, m_view, m_stats, m_presenterSettings);
    presenters[i]->open();
  }

  int ch = 0;
  int emptyVisits = 0; // visits in a row that found no frame
  uint64_t seen = 0;
  // A negative m_last_errno also ends the worker; it then takes a new startSearchRenderThread to
  // show pictures again.
  while (!self.isCancelled() && m_last_errno.load(std::memory_order_relaxed) >= 0) {
    const int32_t speed = m_currPlaySpeed.load(std::memory_order_relaxed);
    _STREAM_MGR header;
    header.channel = ch;
    if (m_buffers.getVideoData(header, input.get(), media::kDecoderInputSize) != 0) {
      // No-video rule, suspended while stopped or paused: a paused channel keeps its picture.
      const int64_t now = m_clock();
      const int64_t last = m_lastFrameTime[ch].load(std::memory_order_relaxed);
      if (transport::transportMoves(speed) && last != 0 && now - last > media::kNoVideoSeconds) {
        // Restarts the interval, so the logo is not drawn again on every empty visit.
        m_lastFrameTime[ch].store(now, std::memory_order_relaxed);
        presenters[ch]->showLogo();
      }
      ch = (ch + 1) % count;
      // With count 4, four empty visits in a row lead to the wait; one frame in between starts the
      // count over.
      if (++emptyVisits >= count) {
        // A whole round without a frame: wait for the receive thread instead of spinning.
        std::unique_lock guard(m_wakeLock);
        m_wake.wait_for(guard, std::chrono::milliseconds(kIdleWaitMs),
                        [&] { return m_queued != seen || self.isCancelled(); });
        seen = m_queued;
        emptyVisits = 0;
        // Released before the tiles are refreshed, so that frameQueued does not hold up the
        // receive thread meanwhile.
        guard.unlock();
        for (int i = 0; i < count; ++i)
          presenters[i]->refresh(); // a paused picture follows the tile's size and the selection
      }
      continue;
    }
    emptyVisits = 0;
    // Keeps this frame's channel while ch moves on first, so every continue below still leads to
    // the next channel and a busy one cannot starve the rest.
    const int d = ch;
    ch = (ch + 1) % count;
    ChannelDecoder *decoder = decoders[d].get();
    if (decoder == nullptr) {
      continue;
    }
    if (!decoder->sendFrame(input.get(), header.length, header.arrivalNs)) {
      if (!recoverFromDecodeFailure(d, *decoder, failures[d], codecLock, m_buffers, m_stats))
        decoders[d].reset();
      continue;
    }
    // One frame may yield no picture or several, so the decoder is read until it has none left.
    for (;;) {
      const ChannelDecoder::Result r = decoder->receiveFrame();
      if (r == ChannelDecoder::Result::NoPicture)
        break;
      if (r == ChannelDecoder::Result::Failed) {
        if (!recoverFromDecodeFailure(d, *decoder, failures[d], codecLock, m_buffers, m_stats))
          decoders[d].reset();
        // Must leave the loop here: after the reset, decoder would point to a destroyed object.
        break;
      }
      notePictureDecoded(d, *decoder, failures[d], m_stats);
      if (r == ChannelDecoder::Result::Refused)
        continue;
      const AVFrame &frame = decoder->frame();
      m_stats.countDecoded(d, frame.width, frame.height);
      // Stamped even if the picture is dropped below. Decoding continues while paused, so later
      // frames still find the pictures they refer to.
      m_lastFrameTime[d].store(m_clock(), std::memory_order_relaxed);
      // A change of transport takes effect at the next picture.
      if (!transport::transportMoves(m_currPlaySpeed.load(std::memory_order_relaxed)))
        continue;
      presenters[d]->present(frame, decoder->frameArrivalNs());
      if (m_shownClock != nullptr)
        m_shownClock->pictureShown(d, decoder->frameArrivalNs());
    }
  }

  dvr_log("searchRenderThread Cancelled");
  for (auto &presenter : presenters) {
    presenter->closeWithLogo();
    presenter->forget();
  }
  for (auto &decoder : decoders)
    decoder.reset();
  dvr_log("End searchRenderThread!!!\n");
}

} // namespace dvr
