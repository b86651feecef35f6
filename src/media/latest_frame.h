#pragma once

#include "media/ffmpeg_handles.h"

#include <QImage>

#include <mutex>

namespace dvr {

// The newest decoded picture of a channel at the recorder's own size, kept by reference so that a
// snapshot can be made of it at any time. Keeping one costs a reference per picture (no copy, no
// conversion); the full-size conversion runs only when a picture is asked for, on the asking
// thread. Any thread may call any method.
class LatestFrame {
public:
  LatestFrame();

  // Keeps a reference to `frame` in place of the previous one; false when none could be had
  // (out of memory), in which case nothing is kept.
  bool keep(const AVFrame &frame);
  void clear();
  bool empty() const;

  // The kept picture converted to `format` (Format_RGB888 or Format_RGB32) at its own size; a
  // null image when there is none or it cannot be converted.
  QImage toImage(QImage::Format format = QImage::Format_RGB888) const;

private:
  mutable std::mutex m_lock; // guards m_frame and m_has
  ff::Frame m_frame;
  bool m_has = false;
};

} // namespace dvr
