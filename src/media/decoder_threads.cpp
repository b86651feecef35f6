#include "media/decoder_threads.h"

#include "media/channel_decoder.h"
#include "media/channel_presenter.h"
#include "media/decode_failure_run.h"
#include "media/frame_skipper.h"
#include "media/key_frame_fallback.h"
#include "media/steady_now.h"
#include "media/stream_buffer.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"
#include "protocol/thread_priority.h"
#include "protocol/worker_thread.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

namespace dvr {

namespace {

int64_t wallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

} // namespace

DecoderThreads::DecoderThreads(FrameBuffers &buffers, Presenters &presenters, StreamStats &stats,
                               const std::atomic<int32_t> &lastErrno, WallClock clock,
                               std::function<void()> sessionFailed)
    : m_buffers(buffers), m_presenters(presenters), m_stats(stats), m_last_errno(lastErrno),
      m_clock(clock ? std::move(clock) : WallClock(wallSeconds)),
      m_sessionFailed(std::move(sessionFailed)) {}

DecoderThreads::~DecoderThreads() { stopDecoderThreads(); }

void DecoderThreads::resetSession() {
  for (auto &t : m_lastFrameTime) {
    t.store(0, std::memory_order_relaxed);
  }
  std::lock_guard guard(m_threadsLock);
  m_codecs.fill(StreamCodec{});
}

void DecoderThreads::setCodec(int ch, StreamCodec codec) {
  if (ch < 0 || ch >= media::kChannels) {
    return;
  }
  std::lock_guard guard(m_threadsLock);
  m_codecs[static_cast<size_t>(ch)] = std::move(codec);
}

int64_t DecoderThreads::lastFrameTime(int ch) const {
  return ch >= 0 && ch < media::kChannels ? m_lastFrameTime[ch].load(std::memory_order_relaxed) : 0;
}

void DecoderThreads::startDecoderThreads(int count) {
  stopDecoderThreads();
  if (count > media::kChannels) {
    count = media::kChannels;
  }
  std::lock_guard guard(m_threadsLock);
  m_skipBalance.start(count);
  for (int i = 0; i < count; ++i) {
    bDecThxStop[i].store(false);
    decoderThreads[i] = std::thread([this, i, codec = m_codecs[static_cast<size_t>(i)]] {
      nameThisThread(("dvr-decode-" + std::to_string(i)).c_str());
      decoderTProc(i, codec);
    });
  }
}

void DecoderThreads::stopDecoderThreads() {
  dvr_log("stop Decodes begin");
  std::lock_guard guard(m_threadsLock);
  // Raise every stop flag first so the threads wind down together, then join them.
  for (int i = 0; i < media::kChannels; ++i) {
    if (decoderThreads[i].joinable()) {
      bDecThxStop[i].store(true);
      m_buffers.wake(i);
    }
  }
  for (auto &thread : decoderThreads) {
    if (thread.joinable()) {
      thread.join();
    }
  }
  dvr_log("stop Decodes end");
}

void DecoderThreads::decoderTProc(int i, const StreamCodec &codec) {
  dvr_log("decoderTProc() - %d", i);
  // Decoders yield to the receive and render threads of their own session: when every channel
  // sends a key frame at once, the pictures already decoded still reach the tiles on time. A small
  // step, so that video still competes fairly with other programs.
  applyThreadRole(ThreadRole::Decoder);
  ChannelPresenter &presenter = *m_presenters[i];
  ChannelDecoder decoder(i, codec);
  if (!decoder.open(m_codecLock)) {
    // Without a decoder the channel cannot show video; its tile keeps the logo.
    return;
  }
  auto input = std::make_unique_for_overwrite<uint8_t[]>(media::kDecoderInputSize);
  FrameSkipper skipper(FrameSkipper::kLiveLimits, codec.codec);
  KeyFrameFallback fallback;
  DecodeFailureRun failures;

  while (!bDecThxStop[i].load()) {
    if (m_last_errno.load(std::memory_order_relaxed) < 0) {
      dvr_log("thx_index:%d, decoder thread Cancelled", i);
      if (m_sessionFailed) {
        m_sessionFailed();
      }
      break;
    }
    _STREAM_MGR header;
    header.channel = i;
    int32_t got = -1;
    if (m_buffers.waitForVideoData(i, std::chrono::milliseconds(kIdleWaitMs))) {
      got = m_buffers.getVideoData(header, input.get(), media::kDecoderInputSize);
    }
    if (got != 0) {
      applyNoVideoRule(i, presenter);
      presenter.refresh();
      continue;
    }
    if (skipLateFrame(i, skipper, fallback, presenter, codec.codec, input.get(), header)) {
      continue;
    }
    const bool healthy = decoder.sendFrame(input.get(), header.length, header.arrivalNs)
                             ? showPictures(i, decoder, presenter, failures)
                             : decodeFailed(i, decoder, failures);
    if (!healthy) {
      break; // the decoder could not be opened again; the tile keeps what it shows
    }
  }
  m_stats.setKeyFramesOnly(i, false);
  presenter.forget();
  decoder.close();
}

void DecoderThreads::applyNoVideoRule(int i, ChannelPresenter &presenter) {
  const int64_t now = m_clock();
  const int64_t last = m_lastFrameTime[i].load(std::memory_order_relaxed);
  if (last != 0 && now - last > media::kNoVideoSeconds) {
    m_lastFrameTime[i].store(now, std::memory_order_relaxed);
    presenter.showLogo();
  }
}

bool DecoderThreads::skipLateFrame(int i, FrameSkipper &skipper, KeyFrameFallback &fallback,
                                   const ChannelPresenter &presenter, VideoCodec codec,
                                   const uint8_t *frame, const _STREAM_MGR &header) {
  const int64_t now = steadyNowNs();
  const bool wasKeyOnly = fallback.active();
  const DecodePriority priority = presenter.decodePriority();
  const bool mayDrop = priority == DecodePriority::Background;
  // What the frame is matters only to a channel at its key frames (entering that mode does not
  // depend on it): the usual frame is not read here, as the skipper does not read it on time.
  bool key = wasKeyOnly && frameKindOf(codec, frame, header.length).key;
  const bool keyOnly = fallback.keyFramesOnly(now, key, mayDrop);
  if (keyOnly && !wasKeyOnly)
    key = frameKindOf(codec, frame, header.length).key;
  if (keyOnly != wasKeyOnly) {
    dvr_log("channel %d: %s", i, keyOnly ? "decoding key frames only under load"
                                          : "decoding every frame again");
    m_stats.setKeyFramesOnly(i, keyOnly);
    if (keyOnly) {
      m_skipBalance.stepAside(i);
    }
  }
  if (keyOnly) {
    if (key) {
      skipper.reset(); // the key frame starts a chain the next frames may follow
      return false;
    }
    m_stats.countSkipped(i);
    return true;
  }
  const bool decode =
      skipper.decode(frame, header.length, now - header.arrivalNs, m_buffers.queuedBytes(i) > 0,
                     m_skipBalance.lateScale(i), presenter.displayBacklogNs(now));
  m_skipBalance.noteFrame(i, decode, now);
  fallback.noteJudged(decode, now);
  if (decode) {
    return false;
  }
  m_stats.countSkipped(i);
  return true;
}

bool DecoderThreads::showPictures(int i, ChannelDecoder &decoder, ChannelPresenter &presenter,
                                  DecodeFailureRun &failures) {
  for (;;) {
    const ChannelDecoder::Result r = decoder.receiveFrame();
    if (r == ChannelDecoder::Result::NoPicture) {
      return true;
    }
    if (r == ChannelDecoder::Result::Failed) {
      return decodeFailed(i, decoder, failures);
    }
    notePictureDecoded(i, decoder, failures, m_stats);
    if (r == ChannelDecoder::Result::Refused) {
      continue;
    }
    const AVFrame &frame = decoder.frame();
    m_stats.countDecoded(i, frame.width, frame.height);
    // Noted before the tile has the picture, so that whoever sees it also sees its time.
    m_lastFrameTime[i].store(m_clock(), std::memory_order_relaxed);
    presenter.present(frame, decoder.frameArrivalNs());
  }
}

bool DecoderThreads::decodeFailed(int i, ChannelDecoder &decoder, DecodeFailureRun &run) {
  return recoverFromDecodeFailure(i, decoder, run, m_codecLock, m_buffers, m_stats);
}

} // namespace dvr
