#include "connections/shared_tiles.h"

#include <algorithm>

namespace dvr {

// One channel's tiles, as one tile to the picture path. Its lock is held while a picture is
// handed on, so a tile that has left is never called afterwards.
class SharedTiles::Channel final : public TileSink {
public:
  void join(TileSink &tile) {
    std::lock_guard guard(m_lock);
    if (std::find(m_tiles.begin(), m_tiles.end(), &tile) == m_tiles.end())
      m_tiles.push_back(&tile);
  }
  void leave(TileSink &tile) {
    std::lock_guard guard(m_lock);
    std::erase(m_tiles, &tile);
  }
  int count() const {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_tiles.size());
  }

  void setImage(const QImage &image) override {
    each([&](TileSink &t) { t.setImage(image); });
  }
  void setPicture(const QImage &image, int64_t arrivalNs) override {
    each([&](TileSink &t) { t.setPicture(image, arrivalNs); });
  }
  void keepFullPicture(const AVFrame &frame) override {
    each([&](TileSink &t) { t.keepFullPicture(frame); });
  }
  void nextPictureCrop(const QRectF &crop) override {
    each([&](TileSink &t) { t.nextPictureCrop(crop); });
  }
  void showLogo() override {
    each([](TileSink &t) { t.showLogo(); });
  }
  double tileWidth() const override {
    double widest = 0;
    each([&](const TileSink &t) { widest = std::max(widest, t.tileWidth()); });
    return widest;
  }
  // The largest tile's request: the others paint the picture scaled, which a smaller tile does
  // without losing anything it could show.
  PictureRequest pictureRequest() const override {
    PictureRequest best;
    long bestArea = -1;
    each([&](const TileSink &t) {
      const PictureRequest r = t.pictureRequest();
      const long area = static_cast<long>(r.width) * r.height;
      if (area > bestArea) {
        bestArea = area;
        best = r;
      }
    });
    return best;
  }
  // The tile furthest behind sets the pace: frames are skipped while any of them waits.
  int64_t unpaintedSinceNs() const override {
    int64_t oldest = 0;
    each([&](const TileSink &t) {
      const int64_t since = t.unpaintedSinceNs();
      if (since != 0 && (oldest == 0 || since < oldest))
        oldest = since;
    });
    return oldest;
  }

  // Pictures are converted while some tile of the channel looks at them (not for a channel that
  // only tools counting pictures show).
  bool wantsImages() const override {
    bool any = false;
    each([&](const TileSink &t) { any = any || t.wantsImages(); });
    return any;
  }
  // Foreground when one tile is; Background only when every tile is (one selected or large
  // tile keeps every frame for all).
  DecodePriority decodePriority() const override {
    bool foreground = false;
    bool allBackground = true;
    int tiles = 0;
    each([&](const TileSink &t) {
      const DecodePriority p = t.decodePriority();
      foreground = foreground || p == DecodePriority::Foreground;
      allBackground = allBackground && p == DecodePriority::Background;
      ++tiles;
    });
    if (foreground)
      return DecodePriority::Foreground;
    return allBackground && tiles > 0 ? DecodePriority::Background : DecodePriority::Normal;
  }

private:
  template <typename F> void each(F &&f) const {
    std::lock_guard guard(m_lock);
    for (TileSink *t : m_tiles)
      f(*t);
  }

  mutable std::mutex m_lock; // guards m_tiles and every call into them
  std::vector<TileSink *> m_tiles;
};

SharedTiles::SharedTiles() {
  for (auto &c : m_channels)
    c = std::make_unique<Channel>();
}

SharedTiles::~SharedTiles() = default;

void SharedTiles::join(int channel, TileSink &tile) {
  if (channel >= 0 && channel < 16)
    m_channels[static_cast<size_t>(channel)]->join(tile);
}

void SharedTiles::leave(int channel, TileSink &tile) {
  if (channel >= 0 && channel < 16)
    m_channels[static_cast<size_t>(channel)]->leave(tile);
}

std::vector<int> SharedTiles::shownChannels() const {
  std::vector<int> shown;
  for (int ch = 0; ch < 16; ++ch) {
    if (m_channels[static_cast<size_t>(ch)]->count() > 0)
      shown.push_back(ch);
  }
  return shown;
}

int SharedTiles::tileCount(int channel) const {
  return channel >= 0 && channel < 16 ? m_channels[static_cast<size_t>(channel)]->count() : 0;
}

TileSink *SharedTiles::getView(int channel) {
  if (channel < 0 || channel >= 16)
    return nullptr;
  Channel *c = m_channels[static_cast<size_t>(channel)].get();
  return c->count() > 0 ? c : nullptr;
}

} // namespace dvr
