#pragma once

// What the hub's tests share: a tile that counts its pictures and the process's thread count.

#include "media/tile_sink.h"

#include <atomic>
#include <filesystem>

namespace dvr::test {

// Counts the pictures it is given; after close() a picture is a fault.
class CountingTile : public TileSink {
public:
  void setImage(const QImage &) override {
    if (m_closed.load())
      m_afterClose.fetch_add(1);
    m_pictures.fetch_add(1);
  }
  void showLogo() override {}
  double tileWidth() const override { return 176; }
  PictureRequest pictureRequest() const override { return {176, 120, QImage::Format_RGB32, 1}; }

  int pictures() const { return m_pictures.load(); }
  void close() { m_closed.store(true); }
  int afterClose() const { return m_afterClose.load(); }

private:
  std::atomic<int> m_pictures{0};
  std::atomic<bool> m_closed{false};
  std::atomic<int> m_afterClose{0};
};

inline int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto &t : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

} // namespace dvr::test
