#pragma once

#include <QImage>

#include <cstdint>

namespace dvr {

// A packed RGB24 picture as the decoder leaves it for the render thread, which burns the label in
// and hands the very same image to the tile. The image is implicitly shared: once a tile holds it,
// the decoder leaves it alone and writes the next picture into a fresh one, so a picture on screen
// is never overwritten and a steady stream reuses its images without copying them.
struct RgbPicture {
  QImage image; // Format_RGB888
  int width = 0; // 0 = no picture
  int height = 0;
  int64_t arrivalNs = 0; // steady-clock arrival of the frame's last packet

  // Makes `image` a width x height picture that nobody else holds and returns its first row.
  // Null when the memory cannot be had.
  uint8_t *prepare(int w, int h) {
    if (image.width() != w || image.height() != h || !image.isDetached()) {
      image = QImage(w, h, QImage::Format_RGB888);
    }
    return image.isNull() ? nullptr : image.bits();
  }
};

} // namespace dvr
