#pragma once

#include "media/tile_sink.h"
#include "protocol/session_view.h"

#include <QImage>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace dvr::test {

// A tile without a window: keeps the last image and counts what it was told, so a test can wait
// for the render thread and look at the pictures it handed over.
class TestTile : public TileSink {
public:
  void setImage(const QImage &image) override {
    {
      std::lock_guard guard(m_lock);
      m_last = image;
      ++m_images;
    }
    m_changed.notify_all();
  }
  void showLogo() override {
    {
      std::lock_guard guard(m_lock);
      ++m_logos;
    }
    m_changed.notify_all();
  }
  double tileWidth() const override { return m_width.load(); }
  PictureRequest pictureRequest() const override {
    std::lock_guard guard(m_lock);
    return m_request;
  }

  void setTileWidth(double w) { m_width.store(w); }
  // What the tile asks for from now on (a window's tile changes it when it is resized).
  void setRequest(const PictureRequest &request) {
    std::lock_guard guard(m_lock);
    m_request = request;
  }
  int images() const {
    std::lock_guard guard(m_lock);
    return m_images;
  }
  int logos() const {
    std::lock_guard guard(m_lock);
    return m_logos;
  }
  QImage lastImage() const {
    std::lock_guard guard(m_lock);
    return m_last;
  }
  // Waits until the condition on (images, logos) holds; false after the time-out.
  bool waitFor(const std::function<bool(int images, int logos)> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return condition(m_images, m_logos); });
  }

private:
  mutable std::mutex m_lock; // guards m_last, m_images, m_logos, m_request
  std::condition_variable m_changed;
  QImage m_last;
  int m_images = 0;
  int m_logos = 0;
  PictureRequest m_request; // the picture's own size in RGB24 unless a test says otherwise
  std::atomic<double> m_width{0};
};

class TestView : public SessionView {
public:
  TileSink *getView(int channel) override {
    return channel >= 0 && channel < 16 ? &tiles[static_cast<size_t>(channel)] : nullptr;
  }
  int selectedChannel() const override { return selected.load(); }

  std::array<TestTile, 16> tiles;
  std::atomic<int> selected{0};
};

} // namespace dvr::test
