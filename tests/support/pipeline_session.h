#pragma once

// A live session with the real picture path behind it, whose tiles keep the latest picture, for
// end-to-end tests against the emulator.

#include "media/live_session_owner.h"
#include "media/tile_sink.h"
#include "support/session_fixture.h"

#include <QImage>

#include <array>
#include <mutex>

namespace dvr::test {

// Keeps the latest picture a channel was given and whether the logo came back.
class LatestTile : public TileSink {
public:
  void setImage(const QImage &image) override {
    std::lock_guard guard(m_lock);
    m_image = image.copy();
    ++m_images;
    m_logo = false;
  }
  void showLogo() override {
    std::lock_guard guard(m_lock);
    m_logo = true;
  }
  double tileWidth() const override { return 0; }
  QImage image() const {
    std::lock_guard guard(m_lock);
    return m_image;
  }
  int images() const {
    std::lock_guard guard(m_lock);
    return m_images;
  }
  bool logo() const {
    std::lock_guard guard(m_lock);
    return m_logo;
  }

private:
  mutable std::mutex m_lock;
  QImage m_image;
  int m_images = 0;
  bool m_logo = false;
};

class TiledView : public RecordingView {
public:
  TileSink *getView(int channel) override { return &tiles[static_cast<size_t>(channel)]; }
  std::array<LatestTile, 16> tiles;
};

struct PipelineSession {
  TiledView view;
  LiveSessionOwner owner;
  LiveSession &session;
  LiveMediaPipeline &media;

  explicit PipelineSession(LiveMediaPipeline::Clocks clocks = {})
      : owner(view, std::move(clocks)), session(owner.session()), media(owner.pipeline()) {
    session.recorder().addStatusObserver(&view);
  }
};

} // namespace dvr::test
