#pragma once

#include "media/media_limits.h"
#include "media/picture_exchange.h"
#include "protocol/worker_thread.h"

#include <QImage>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dvr {

class SessionView;
class StreamStats;

// The render thread of a live session: turns each channel's newest RGB picture into an image with
// the channel label burned in and hands it to the channel's tile. It sleeps until a decoder
// publishes a picture (or a short time-out passes, to follow the selected channel), and draws a
// channel only when it has a new picture or its label colour must change.
class RenderThread {
public:
  RenderThread(SessionView &view, std::array<PictureExchange, media::kChannels> &pictures,
               StreamStats &stats, std::atomic<int32_t> &lastErrno);
  ~RenderThread();
  RenderThread(const RenderThread &) = delete;
  RenderThread &operator=(const RenderThread &) = delete;

  // Stops a running render thread, then starts one for channels 0..count-1.
  void startRenderThread(int count);
  // Returns once the thread has ended (at once when there is none).
  void stopRenderThread();
  // Whether a render thread is set (started and not stopped), even if it has already ended.
  bool exists() const { return m_exists.load(); }
  // A decoder published a picture or cleared one: wake the thread.
  void pictureReady();
  // Whether labels are burned in (the default); off gives the tiles the bare pictures.
  void setBurnLabels(bool on) { m_burnLabels.store(on); }

  // How long the thread sleeps without news before it looks at the selection again.
  static constexpr int kSelectionPollMs = 20;

private:
  struct ChannelState {
    bool hasPicture = false;
    int drawnSelected = -1; // label colour of the image on the tile: 1 yellow, 0 white
    QImage underLabel;      // the picture's pixels under its label, for a change of colour
  };

  void renderTProc(const WorkerThread &self, int count);
  void render(int i, bool selected, bool newPicture);

  SessionView &m_view;
  std::array<PictureExchange, media::kChannels> &m_pictures;
  StreamStats &m_stats;
  std::atomic<int32_t> &m_last_errno;

  WorkerThread m_worker;
  std::mutex m_controlLock; // serialises start and stop
  std::atomic<bool> m_exists{false};
  std::atomic<bool> m_burnLabels{true};

  std::mutex m_wakeLock; // guards m_wakeups
  std::condition_variable m_wake;
  uint64_t m_wakeups = 0;

  // Owned by the render thread while it runs.
  std::array<ChannelState, media::kChannels> m_channels;
  QString m_family;
};

} // namespace dvr
