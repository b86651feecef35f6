#include "media/render_thread.h"

#include "media/channel_label.h"
#include "media/stream_stats.h"
#include "media/tile_sink.h"
#include "protocol/dvr_log.h"
#include "protocol/session_view.h"
#include "protocol/thread_priority.h"

#include <chrono>

namespace dvr {

namespace {

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

RenderThread::RenderThread(SessionView &view,
                           std::array<PictureExchange, media::kChannels> &pictures,
                           StreamStats &stats, std::atomic<int32_t> &lastErrno)
    : m_view(view), m_pictures(pictures), m_stats(stats), m_last_errno(lastErrno) {}

RenderThread::~RenderThread() { stopRenderThread(); }

void RenderThread::startRenderThread(int count) {
  std::lock_guard control(m_controlLock);
  m_worker.cancel();
  pictureReady();
  m_worker.stop();
  if (count > media::kChannels) {
    count = media::kChannels;
  }
  m_exists.store(true);
  m_worker.start([this, count](const WorkerThread &self) { renderTProc(self, count); });
}

void RenderThread::stopRenderThread() {
  std::lock_guard control(m_controlLock);
  m_worker.cancel();
  pictureReady();
  m_worker.stop();
  m_exists.store(false);
}

void RenderThread::pictureReady() {
  {
    std::lock_guard guard(m_wakeLock);
    ++m_wakeups;
  }
  m_wake.notify_one();
}

void RenderThread::renderTProc(const WorkerThread &self, int count) {
  dvr_log("begin - renderTProc()");
  applyThreadRole(ThreadRole::Render);
  m_family = labelFontFamily();
  for (ChannelState &c : m_channels) {
    c = ChannelState{};
  }
  uint64_t seen = 0;
  for (;;) {
    if (self.isCancelled() || m_last_errno.load(std::memory_order_relaxed) < 0) {
      break;
    }
    {
      std::unique_lock guard(m_wakeLock);
      m_wake.wait_for(guard, std::chrono::milliseconds(kSelectionPollMs),
                      [&] { return m_wakeups != seen; });
      seen = m_wakeups;
    }
    const int selected = m_view.selectedChannel();
    for (int i = 0; i < count; ++i) {
      ChannelState &c = m_channels[i];
      const bool isSelected = i == selected;
      switch (m_pictures[i].take()) {
      case PictureExchange::Taken::Picture:
        c.hasPicture = m_pictures[i].front().width > 0;
        if (c.hasPicture) {
          render(i, isSelected, true);
        }
        break;
      case PictureExchange::Taken::Cleared:
        // No video for too long: the tile goes back to the logo until the next picture.
        c.hasPicture = false;
        c.drawnSelected = -1;
        if (TileSink *tile = m_view.getView(i)) {
          tile->showLogo();
        }
        break;
      case PictureExchange::Taken::Nothing:
        if (c.hasPicture && c.drawnSelected != (isSelected ? 1 : 0)) {
          render(i, isSelected, false);
        }
        break;
      }
    }
  }
  dvr_log("renderThread Cancelled");
  for (int i = 0; i < media::kChannels; ++i) {
    if (TileSink *tile = m_view.getView(i)) {
      tile->showLogo();
    }
    m_channels[i] = ChannelState{};
  }
  dvr_log("end render thread !!");
}

void RenderThread::render(int i, bool selected, bool newPicture) {
  RgbPicture &picture = m_pictures[i].front();
  if (picture.width <= 0 || picture.height <= 0 || picture.image.isNull()) {
    return;
  }
  TileSink *tile = m_view.getView(i);
  if (tile == nullptr) {
    return;
  }
  ChannelState &c = m_channels[i];
  // The label goes straight into the decoded picture, which then goes to the tile as it is. A new
  // colour on the same picture first puts back what the old label covered; the tile holds that
  // image, so the painting works on a copy of it.
  if (newPicture) {
    c.underLabel = QImage();
  } else {
    restoreLabelArea(picture.image, c.underLabel);
  }
  const int size = m_burnLabels.load() ? labelFontSize(picture.width, tile->tileWidth()) : 0;
  burnLabel(picture.image, i, selected, size, m_family, c.underLabel);
  c.drawnSelected = selected ? 1 : 0;
  // Counted as the image is handed over, so that anyone who sees the tile's image also sees it
  // in the figures.
  if (newPicture) {
    m_stats.countRendered(i, steadyNowNs() - picture.arrivalNs);
  }
  tile->setPicture(picture.image, picture.arrivalNs);
}

} // namespace dvr
