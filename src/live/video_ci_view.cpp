#include "live/video_ci_view.h"

#include "live/split_controller.h"
#include "media/stream_stats.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <chrono>

namespace dvr {

namespace {

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

VideoCIView::VideoCIView(QWidget *parent) : QWidget(parent) {
  // The tile paints every pixel itself; nothing behind it needs drawing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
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
  }
  replaceImage(logo, true, kNotMeasured);
}

void VideoCIView::replaceImage(const QImage &image, bool isLogo, int64_t arrivalNs) {
  {
    // The old image is released under the lock, so a paint in progress never loses it midway.
    std::lock_guard guard(_lock);
    forgetUnpainted();
    _image = image;
    _isLogo = isLogo;
    m_arrivalNs = arrivalNs;
    m_unpainted = !isLogo && arrivalNs != kNotMeasured;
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

void VideoCIView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  std::lock_guard guard(_lock);
  if (_isFirst || _isLogo) {
    forgetUnpainted();
    _image = _logo;
    _isLogo = true;
    _isFirst = false;
  }
  if (_image.isNull()) {
    painter.fillRect(rect(), Qt::black);
  } else {
    // Stretched to the whole tile, aspect ratio not kept: the grid shows every pixel of the
    // picture, as the recorders' own monitors do.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), _image);
  }
  if (m_unpainted) {
    m_unpainted = false;
    if (StreamStats *stats = m_stats.load()) {
      stats->countPainted(m_ch, steadyNowNs() - m_arrivalNs);
    }
  }
  m_draws.fetch_add(1);
}

void VideoCIView::resizeEvent(QResizeEvent *event) {
  m_width.store(event->size().width());
  QWidget::resizeEvent(event);
}

void VideoCIView::mousePressEvent(QMouseEvent *event) {
  if (m_parent != nullptr && event->button() == Qt::LeftButton)
    m_parent->setSelectChannel(m_ch);
  QWidget::mousePressEvent(event);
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
