#include "media/channel_presenter.h"

#include "media/channel_label.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"
#include "protocol/session_view.h"

#include <chrono>

namespace dvr {

namespace {

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

ChannelPresenter::ChannelPresenter(int channel, SessionView &view, StreamStats &stats,
                                   const PresenterSettings &settings)
    : m_channel(channel), m_view(view), m_stats(stats), m_settings(settings),
      m_last(av_frame_alloc()) {}

ChannelPresenter::Drawn ChannelPresenter::wanted(const TileSink &tile) const {
  Drawn d;
  d.request = tile.pictureRequest();
  d.selected = m_view.selectedChannel() == m_channel;
  d.labelled = m_settings.burnLabels.load();
  d.tileWidth = tile.tileWidth();
  return d;
}

bool ChannelPresenter::present(const AVFrame &frame, int64_t arrivalNs) {
  TileSink *tile = m_view.getView(m_channel);
  if (tile == nullptr || !m_last) {
    return true; // nowhere to show it
  }
  // The picture stays referenced (not copied) for redraws while no new one comes.
  av_frame_unref(m_last.get());
  m_hasLast = av_frame_ref(m_last.get(), &frame) >= 0;
  if (!m_hasLast) {
    return false;
  }
  const Drawn w = wanted(*tile);
  QImage image;
  if (!draw(w, image)) {
    return false;
  }
  m_drawn = w;
  handOver(*tile, image, true, arrivalNs);
  return true;
}

void ChannelPresenter::refresh() {
  if (!m_hasLast) {
    return;
  }
  TileSink *tile = m_view.getView(m_channel);
  if (tile == nullptr) {
    return;
  }
  const Drawn w = wanted(*tile);
  if (w.request == m_drawn.request && w.selected == m_drawn.selected &&
      w.labelled == m_drawn.labelled && w.tileWidth == m_drawn.tileWidth) {
    return;
  }
  QImage image;
  if (draw(w, image)) {
    m_drawn = w;
    handOver(*tile, image, false, 0);
  }
}

void ChannelPresenter::showLogo() {
  av_frame_unref(m_last.get());
  m_hasLast = false;
  std::lock_guard guard(m_tileLock);
  if (TileSink *tile = m_view.getView(m_channel); tile != nullptr && m_open) {
    tile->showLogo();
  }
}

void ChannelPresenter::forget() {
  if (m_last) {
    av_frame_unref(m_last.get());
  }
  m_hasLast = false;
  // The images and conversion buffers belong to the thread's run: a new session makes new ones.
  for (QImage &image : m_images) {
    image = QImage();
  }
  m_scaler = PictureScaler();
  m_label = LabelSprite();
}

int64_t ChannelPresenter::displayBacklogNs(int64_t nowNs) const {
  const TileSink *tile = m_view.getView(m_channel);
  const int64_t since = tile != nullptr ? tile->unpaintedSinceNs() : 0;
  return since > 0 && nowNs > since ? nowNs - since : 0;
}

void ChannelPresenter::open() {
  std::lock_guard guard(m_tileLock);
  m_open = true;
}

void ChannelPresenter::closeWithLogo() {
  std::lock_guard guard(m_tileLock);
  m_open = false;
  if (TileSink *tile = m_view.getView(m_channel)) {
    tile->showLogo();
  }
}

bool ChannelPresenter::draw(const Drawn &wanted, QImage &out) {
  const AVFrame &frame = *m_last;
  int width = wanted.request.width;
  int height = wanted.request.height;
  const bool tileSize =
      width > 0 && height > 0 && width <= kMaxPaintWidth && height <= kMaxPaintHeight;
  if (!tileSize) {
    width = frame.width;
    height = frame.height;
  }
  QImage *image = freeImage(width, height, wanted.request.format);
  if (image == nullptr) {
    dvr_log("thx_index:%d, no memory for a %dx%d picture", m_channel, width, height);
    return false;
  }
  // Drawn in device pixels; the screen's ratio is set once the pixels are in.
  image->setDevicePixelRatio(1);
  if (!m_scaler.convert(frame, *image)) {
    return false;
  }
  if (wanted.labelled) {
    if (m_family.isEmpty()) {
      m_family = labelFontFamily();
    }
    m_label.prepare(m_channel, wanted.selected, labelFontSize(frame.width, wanted.tileWidth),
                    m_family, static_cast<double>(width) / frame.width,
                    static_cast<double>(height) / frame.height);
    m_label.drawOnto(*image);
  }
  if (tileSize && wanted.request.devicePixelRatio > 0) {
    image->setDevicePixelRatio(wanted.request.devicePixelRatio);
  }
  out = *image;
  return true;
}

QImage *ChannelPresenter::freeImage(int width, int height, QImage::Format format) {
  // An image the tile still holds is on screen: never write into it.
  QImage *spare = nullptr;
  for (QImage &image : m_images) {
    if (image.isNull()) {
      spare = spare != nullptr ? spare : &image;
      continue;
    }
    if (!image.isDetached()) {
      continue;
    }
    if (image.width() == width && image.height() == height && image.format() == format) {
      return &image;
    }
    spare = spare != nullptr ? spare : &image;
  }
  if (spare == nullptr) {
    spare = &m_images[0]; // every one is held: the holders keep theirs, we take a new one
  }
  *spare = makeConvertibleImage(width, height, format);
  return spare->isNull() ? nullptr : spare;
}

void ChannelPresenter::handOver(TileSink &tile, const QImage &image, bool newPicture,
                                int64_t arrivalNs) {
  std::lock_guard guard(m_tileLock);
  if (!m_open) {
    return;
  }
  if (!newPicture) {
    tile.setImage(image);
    return;
  }
  // Counted as the image is handed over, so that anyone who sees the tile's image also sees it
  // in the figures.
  m_stats.countRendered(m_channel, steadyNowNs() - arrivalNs);
  tile.setPicture(image, arrivalNs);
}

} // namespace dvr
