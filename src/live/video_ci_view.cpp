#include "live/video_ci_view.h"

#include "live/split_controller.h"
#include "media/picture_scaler.h"
#include "media/steady_now.h"
#include "media/stream_stats.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace dvr {

VideoCIView::VideoCIView(QWidget *parent) : QWidget(parent) {
  // The tile paints every pixel itself; nothing behind it needs drawing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  makeMenuActions();
}

void VideoCIView::init(int channel, const QImage &logo) {
  m_ch = channel;
  std::lock_guard guard(_lock);
  _logo = logo;
  _image = logo;
  _isLogo = true;
}

QImage VideoCIView::image() const {
  std::lock_guard guard(_lock);
  return _image;
}

bool VideoCIView::showingLogo() const {
  std::lock_guard guard(_lock);
  return _isLogo;
}

void VideoCIView::setImage(const QImage &image) { replaceImage(image, false, kNotMeasured); }

void VideoCIView::setPicture(const QImage &image, int64_t arrivalNs) {
  replaceImage(image, false, arrivalNs);
}

void VideoCIView::setLogo() {
  QImage logo;
  {
    std::lock_guard guard(_lock);
    logo = _logo;
    if (!_isLogo && !_image.isNull())
      m_heldPicture = _image;
  }
  m_full.clear(); // no video: nothing to save
  replaceImage(logo, true, kNotMeasured);
}

void VideoCIView::replaceImage(const QImage &image, bool isLogo, int64_t arrivalNs) {
  {
    // The old image is released under the lock, so a paint in progress never loses it midway.
    std::lock_guard guard(_lock);
    const bool behind = m_unpainted;
    forgetUnpainted();
    _image = image;
    _isLogo = isLogo;
    if (!isLogo) {
      m_heldPicture = QImage();
      m_offlineLine.clear();
    }
    // The crop the picture path announced for this image; images from elsewhere are whole.
    m_imageCrop = m_pendingCrop;
    m_pendingCrop = QRectF(0, 0, 1, 1);
    m_arrivalNs = arrivalNs;
    m_unpainted = !isLogo && arrivalNs != kNotMeasured;
    // Behind since the first of the pictures waiting for a paint.
    if (!m_unpainted) {
      m_unpaintedSince.store(0);
    } else if (!behind || m_unpaintedSince.load() == 0) {
      m_unpaintedSince.store(steadyNowNs());
    }
  }
  requestRepaint();
}

void VideoCIView::forgetUnpainted() {
  if (m_unpainted) {
    if (StreamStats *stats = m_stats.load()) {
      stats->countNotPainted(m_ch);
    }
    m_unpainted = false;
  }
}

void VideoCIView::requestRepaint() {
  // One queued repaint at a time: pictures that arrive before it runs are simply replaced.
  if (m_repaintPending.exchange(true))
    return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_repaintPending.store(false);
        update();
      },
      Qt::QueuedConnection);
}

void VideoCIView::setMotion(bool on) {
  if (m_motion.exchange(on) != on)
    requestRepaint();
}

QRect VideoCIView::motionMarkRect(const QSize &size) {
  // As high as the channel label's row and as far from the edge; the label itself is at the
  // left, burned into the picture, so the right end of the row is free.
  const int height = std::clamp(size.height() / 12, 10, 20);
  const int width = height * 4;
  const int margin = 4;
  if (size.width() < width + 2 * margin + 3 * height || size.height() < height + 2 * margin)
    return {};
  return {size.width() - margin - width, margin, width, height};
}

void VideoCIView::paintMotionMark(QPainter &painter) {
  const QRect box = motionMarkRect(size());
  if (box.isEmpty())
    return;
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 0, 0, 210));
  painter.drawRoundedRect(box, 3, 3);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(std::max(8, box.height() - 6));
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, QStringLiteral("MOTION"));
  painter.restore();
}

void VideoCIView::setOfflineLine(const QString &line) {
  {
    std::lock_guard guard(_lock);
    if (line == m_offlineLine)
      return;
    m_offlineLine = line;
    if (line.isEmpty())
      m_heldPicture = QImage();
  }
  update();
}

QString VideoCIView::offlineLine() const {
  std::lock_guard guard(_lock);
  return m_offlineLine;
}

void VideoCIView::paintOffline(QPainter &painter) {
  if (m_heldPicture.isNull()) {
    painter.fillRect(rect(), Qt::black);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_heldPicture);
  }
  // Dimmed: plainly not live, still recognisable.
  painter.fillRect(rect(), QColor(0, 0, 0, 150));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(std::clamp(height() / 14, 10, 20));
  painter.setFont(font);
  // "Disconnected" over "reconnecting in 4 s": the countdown never breaks inside.
  QString shown = m_offlineLine;
  shown.replace(" - ", "\n");
  painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, shown);
}

void VideoCIView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  std::lock_guard guard(_lock);
  if (_isLogo && !m_offlineLine.isEmpty()) {
    paintOffline(painter);
    if (m_statisticsShown)
      paintStatistics(painter);
    m_draws.fetch_add(1);
    return;
  }
  if (_isFirst || _isLogo) {
    forgetUnpainted();
    _image = _logo;
    _isLogo = true;
    _isFirst = false;
  }
  // Pictures fill the whole tile, aspect ratio not kept: the grid shows every pixel of the
  // picture, as the recorders' own monitors do.
  const qreal ratio = devicePixelRatioF();
  const QSize device(qRound(width() * ratio), qRound(height() * ratio));
  if (_image.isNull()) {
    painter.fillRect(rect(), Qt::black);
  } else if (_isLogo) {
    if (m_paintedLogo.size() != device) {
      m_paintedLogo = _image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      m_paintedLogo.setDevicePixelRatio(ratio);
    }
    painter.drawImage(QPointF(0, 0), m_paintedLogo);
  } else if (m_imageCrop != m_crop) {
    // Made for another part of the picture (the zoom has just moved): placed where that part is
    // now until the next picture comes for the new one.
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placeImage(m_imageCrop), _image);
  } else if (_image.size() == device) {
    // The usual case: made for this size, a copy of pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawImageInBands(painter, rect(), _image);
  } else {
    // Made for another size (the tile has just been resized, or is larger than any picture is
    // made for): stretched without filtering until the next picture comes at the new size.
    painter.drawImage(rect(), _image);
  }
  if (m_motion.load()) {
    paintMotionMark(painter);
  }
  if (m_statisticsShown) {
    paintStatistics(painter);
  }
  m_unpaintedSince.store(0);
  if (m_unpainted) {
    m_unpainted = false;
    const int64_t now = steadyNowNs();
    m_paintMeter.painted(now, now - m_arrivalNs);
    if (StreamStats *stats = m_stats.load()) {
      stats->countPainted(m_ch, now - m_arrivalNs);
    }
  }
  m_draws.fetch_add(1);
}

PictureRequest VideoCIView::pictureRequest() const {
  const uint64_t size = m_paintSize.load();
  PictureRequest request{static_cast<int>(size >> 32), static_cast<int>(size & 0xffffffffu),
                         QImage::Format_RGB32, m_pixelRatio.load()};
  std::lock_guard guard(m_cropLock);
  request.crop = m_crop;
  return request;
}

void VideoCIView::nextPictureCrop(const QRectF &crop) {
  std::lock_guard guard(_lock);
  m_pendingCrop = crop;
}

QRectF VideoCIView::placeImage(const QRectF &imageCrop) const {
  // Picture fractions -> tile pixels for the crop shown now.
  const QRectF shown = m_crop;
  const double sx = width() / shown.width();
  const double sy = height() / shown.height();
  return {(imageCrop.x() - shown.x()) * sx, (imageCrop.y() - shown.y()) * sy,
          imageCrop.width() * sx, imageCrop.height() * sy};
}

void VideoCIView::resizeEvent(QResizeEvent *event) {
  m_width.store(event->size().width());
  const qreal ratio = devicePixelRatioF();
  const auto w = static_cast<uint64_t>(qRound(event->size().width() * ratio));
  const auto h = static_cast<uint64_t>(qRound(event->size().height() * ratio));
  m_pixelRatio.store(ratio);
  m_paintSize.store(w << 32 | h);
  QWidget::resizeEvent(event);
}

void VideoCIView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    m_dragFrom = event->position();
    m_panning = false;
    if (m_parent != nullptr)
      m_parent->setSelectChannel(m_ch);
  }
  QWidget::mousePressEvent(event);
}

void VideoCIView::mouseMoveEvent(QMouseEvent *event) {
  if (!m_dragFrom || !(event->buttons() & Qt::LeftButton) || !m_zoom.zoomed() || width() <= 0 ||
      height() <= 0) {
    return;
  }
  const QPointF delta = event->position() - *m_dragFrom;
  // A small wobble of a click is not a drag.
  if (!m_panning && delta.manhattanLength() < QApplication::startDragDistance())
    return;
  m_panning = true;
  setCursor(Qt::ClosedHandCursor);
  m_zoom.pan({delta.x() / width(), delta.y() / height()});
  m_dragFrom = event->position();
  zoomChanged();
}

void VideoCIView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    m_dragFrom.reset();
    if (m_panning)
      unsetCursor();
    m_panning = false;
  }
  QWidget::mouseReleaseEvent(event);
}

void VideoCIView::wheelEvent(QWheelEvent *event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0 || width() <= 0 || height() <= 0) {
    event->ignore();
    return;
  }
  m_zoom.wheel({event->position().x() / width(), event->position().y() / height()}, notches);
  zoomChanged();
  event->accept();
}

void VideoCIView::resetZoom() {
  m_zoom.reset();
  zoomChanged();
}

void VideoCIView::zoomChanged() {
  {
    std::lock_guard guard(m_cropLock);
    m_crop = m_zoom.view();
  }
  m_resetZoomAction->setEnabled(m_zoom.zoomed());
  update();
}

void VideoCIView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (m_parent == nullptr || event->button() != Qt::LeftButton)
    return;
  m_parent->setSelectChannel(m_ch);
  if (m_parent->getSplitMode() == 1) {
    m_parent->setSplitMode(m_parent->getPrevSplitMode(), m_ch, m_parent->getPrevGroupCount());
  } else {
    m_parent->setPrevGroupCount(m_parent->getGroupCount());
    m_parent->setSplitMode(1, m_ch, 0);
  }
}

} // namespace dvr
