/*
 * Keeps one reference-counted picture that keep replaces and toImage reads, both under m_lock. The
 * lock covers only the exchange of references, so a slow conversion does not hold up the thread
 * that delivers pictures.
 */
#include "media/latest_frame.h"

#include "media/picture_scaler.h"

namespace dvr {

LatestFrame::LatestFrame() : m_frame(av_frame_alloc()) {}

bool LatestFrame::keep(const AVFrame &frame) {
  std::lock_guard guard(m_lock);
  if (!m_frame) {
    return false;
  }
  // av_frame_ref expects an empty destination; without this the old picture's buffers would leak.
  // If the new reference then fails, the old picture is gone too.
  av_frame_unref(m_frame.get());
  m_has = av_frame_ref(m_frame.get(), &frame) >= 0;
  return m_has;
}

void LatestFrame::clear() {
  std::lock_guard guard(m_lock);
  if (m_frame) {
    av_frame_unref(m_frame.get());
  }
  m_has = false;
}

bool LatestFrame::empty() const {
  std::lock_guard guard(m_lock);
  return !m_has;
}

QImage LatestFrame::toImage(QImage::Format format) const {
  // A reference of our own, so the conversion runs outside the lock while pictures keep coming.
  ff::Frame frame(av_frame_alloc());
  if (!frame) {
    return {};
  }
  {
    std::lock_guard guard(m_lock);
    if (!m_has || av_frame_ref(frame.get(), m_frame.get()) < 0) {
      return {};
    }
  }
  QImage image = makeConvertibleImage(frame->width, frame->height, format);
  if (image.isNull()) {
    return {};
  }
  PictureScaler scaler;
  if (!scaler.convert(*frame, image)) {
    return {};
  }
  return image;
}

} // namespace dvr
