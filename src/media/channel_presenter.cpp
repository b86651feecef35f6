/*
 * Takes a decoded frame to its tile: present() keeps a reference to it, draw() crops, scales and
 * labels it into one of three reusable images, and handOver() passes the result on under
 * m_tileLock. refresh() sends the kept frame through the same steps, but only when the tile's
 * wishes differ from those recorded in m_drawn. Pictures reach the tile only between open() and
 * closeWithLogo(); outside that span handOver() drops them. The kept frame, the images and m_drawn
 * have no lock, so the calls that draw must stay on one thread.
 */
#include "media/channel_presenter.h"

#include "media/channel_label.h"
#include "media/steady_now.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"
#include "protocol/session_view.h"

#include <algorithm>

namespace dvr {

ChannelPresenter::ChannelPresenter(int channel, SessionView &view, StreamStats &stats,
                                   const PresenterSettings &settings)
    : m_channel(channel), m_view(view), m_stats(stats), m_settings(settings),
      m_last(av_frame_alloc()), m_crop(av_frame_alloc()) {}

ChannelPresenter::Drawn ChannelPresenter::wanted(const TileSink &tile) const {
  Drawn d;
  // Read once per drawing: the same values steer draw() and end up in m_drawn, so a change made
  // meanwhile shows as a difference at the next refresh().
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
  // av_frame_ref() needs an empty destination, hence the unref before it. If it fails, m_hasLast
  // goes false and refresh() has nothing to redraw.
  m_hasLast = av_frame_ref(m_last.get(), &frame) >= 0;
  if (!m_hasLast) {
    return false;
  }
  const Drawn w = wanted(*tile);
  QImage image;
  // A tile that wants no images still goes through handOver(), with a null image, and gets the
  // frame itself from keepFullPicture().
  if (tile->wantsImages() && !draw(w, image)) {
    return false;
  }
  // Recorded before the hand-over, because handOver() reads the crop from m_drawn.
  m_drawn = w;
  handOver(*tile, image, &frame, arrivalNs);
  return true;
}

void ChannelPresenter::refresh() {
  if (!m_hasLast) {
    return;
  }
  TileSink *tile = m_view.getView(m_channel);
  if (tile == nullptr || !tile->wantsImages()) {
    return;
  }
  const Drawn w = wanted(*tile);
  if (w.request == m_drawn.request && w.selected == m_drawn.selected &&
      w.labelled == m_drawn.labelled && w.tileWidth == m_drawn.tileWidth) {
    return;
  }
  QImage image;
  // A failed draw leaves m_drawn as it was, so the difference remains and the next refresh() tries
  // again.
  if (draw(w, image)) {
    m_drawn = w;
    handOver(*tile, image, nullptr, 0);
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
  if (m_crop) {
    av_frame_unref(m_crop.get());
  }
  m_hasLast = false;
  // The images and conversion buffers belong to the thread's run: a new session makes new ones.
  for (QImage &image : m_images) {
    // Drops only this side's reference; a holder that still shows the image keeps its pixels.
    image = QImage();
  }
  m_scaler = PictureScaler();
  m_label = LabelSprite();
}

DecodePriority ChannelPresenter::decodePriority() const {
  const TileSink *tile = m_view.getView(m_channel);
  return tile != nullptr ? tile->decodePriority() : DecodePriority::Normal;
}

int64_t ChannelPresenter::displayBacklogNs(int64_t nowNs) const {
  const TileSink *tile = m_view.getView(m_channel);
  const int64_t since = tile != nullptr ? tile->unpaintedSinceNs() : 0;
  // A start later than nowNs gives 0 rather than a negative time; waiting since 100 at time 150
  // gives 50.
  return since > 0 && nowNs > since ? nowNs - since : 0;
}

void ChannelPresenter::open() {
  std::lock_guard guard(m_tileLock);
  m_open = true;
}

void ChannelPresenter::closeWithLogo() {
  std::lock_guard guard(m_tileLock);
  // Changed under the lock handOver() takes: a hand-over either finishes before the logo is set,
  // or finds the tile closed and drops its image.
  m_open = false;
  if (TileSink *tile = m_view.getView(m_channel)) {
    tile->showLogo();
  }
}

bool ChannelPresenter::draw(const Drawn &wanted, QImage &out) {
  const AVFrame &frame = *m_last;
  int width = wanted.request.width;
  int height = wanted.request.height;
  // A 4000x1000 request exceeds the width limit, so a 704x480 picture is then drawn at 704x480.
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
  const AVFrame *shown = cropped(wanted.request.crop);
  if (shown == nullptr || !m_scaler.convert(*shown, *image)) {
    return false;
  }
  if (wanted.labelled) {
    if (m_family.isEmpty()) {
      m_family = labelFontFamily();
    }
    // The scales come from the uncropped frame, so zooming does not change the label's size: a 704
    // pixel wide frame drawn at 352 gives 0.5 whatever the crop.
    m_label.prepare(m_channel, wanted.selected, labelFontSize(frame.width, wanted.tileWidth),
                    m_family, static_cast<double>(width) / frame.width,
                    static_cast<double>(height) / frame.height);
    m_label.drawOnto(*image);
  }
  if (tileSize && wanted.request.devicePixelRatio > 0) {
    image->setDevicePixelRatio(wanted.request.devicePixelRatio);
  }
  // The copy shares its pixels, so this entry of m_images stays undetached, and freeImage() passes
  // it over, until the other holders let go.
  out = *image;
  return true;
}

const AVFrame *ChannelPresenter::cropped(const QRectF &crop) {
  const AVFrame &frame = *m_last;
  const QRectF whole(0, 0, 1, 1);
  const QRectF part = crop.intersected(whole);
  // A crop without area, or wholly outside the picture, shows the whole picture instead of
  // failing.
  if (crop == whole || part.isEmpty()) {
    return &frame;
  }
  if (!m_crop) {
    return nullptr;
  }
  // Even edges keep the chroma samples of 4:2:0 pictures in step with the luma ones; at least
  // 2x2 pixels stay.
  const auto even = [](double v) { return static_cast<int>(v / 2) * 2; };
  // For a 704 pixel wide frame and a part from 0.3 to 0.7, left is 211.2 cut to 210, and right is
  // 492.8 plus 1, cut to 492.
  const int left = std::clamp(even(part.left() * frame.width), 0, std::max(frame.width - 2, 0));
  const int top = std::clamp(even(part.top() * frame.height), 0, std::max(frame.height - 2, 0));
  const int right = std::clamp(even((part.right() * frame.width) + 1), left + 2, frame.width);
  const int bottom = std::clamp(even((part.bottom() * frame.height) + 1), top + 2, frame.height);
  av_frame_unref(m_crop.get());
  if (av_frame_ref(m_crop.get(), &frame) < 0) {
    return nullptr;
  }
  // The crop fields count pixels removed at each side, not positions: edges 210 and 492 of 704
  // become 210 and 212.
  m_crop->crop_left = static_cast<size_t>(left);
  m_crop->crop_top = static_cast<size_t>(top);
  m_crop->crop_right = static_cast<size_t>(frame.width - right);
  m_crop->crop_bottom = static_cast<size_t>(frame.height - bottom);
  // The flag lets the plane pointers move by the exact offset; without it FFmpeg may round the
  // left edge to keep them aligned.
  if (av_frame_apply_cropping(m_crop.get(), AV_FRAME_CROP_UNALIGNED) < 0) {
    return nullptr;
  }
  return m_crop.get();
}

QImage *ChannelPresenter::freeImage(int width, int height, QImage::Format format) {
  // An image the tile still holds is on screen: never write into it.
  QImage *spare = nullptr;
  for (QImage &image : m_images) {
    if (image.isNull()) {
      // Only a fallback: the search goes on, since a later entry may already have the right size
      // and format.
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

void ChannelPresenter::handOver(TileSink &tile, const QImage &image, const AVFrame *newPicture,
                                int64_t arrivalNs) {
  std::lock_guard guard(m_tileLock);
  if (!m_open) {
    return;
  }
  // Sent ahead of the image, so that the tile knows which part is shown by the time the picture
  // arrives.
  tile.nextPictureCrop(m_drawn.request.crop);
  if (newPicture == nullptr) {
    tile.setImage(image);
    return;
  }
  tile.keepFullPicture(*newPicture);
  // Counted as the image is handed over, so that anyone who sees the tile's image also sees it
  // in the figures.
  m_stats.countRendered(m_channel, steadyNowNs() - arrivalNs);
  tile.setPicture(image, arrivalNs);
}

} // namespace dvr
