#pragma once

#include <cstdint>

class QImage;

namespace dvr {

// A channel's video tile as the picture path sees it. The Qt tile implements it; dvr-cli and the
// tests implement it without a window. Every call may come from any thread (in practice the render
// thread); the tile keeps its own lock around what it draws.
class TileSink {
public:
  virtual ~TileSink() = default;

  // The labelled picture of the channel, to be shown at once. The image is implicitly shared; the
  // tile may keep it as long as it likes.
  virtual void setImage(const QImage &image) = 0;
  // The same, with the steady-clock time at which the picture's frame arrived from the socket, for
  // tiles that measure how long a picture took to reach the screen.
  virtual void setPicture(const QImage &image, int64_t arrivalNs) {
    (void)arrivalNs;
    setImage(image);
  }
  // Back to the idle logo (no video on the channel, or the session ended).
  virtual void showLogo() = 0;
  // Width of the tile's frame in device-independent points; the label grows with the ratio of
  // picture width to this width. 0 or less when the tile has no size yet (the label then keeps
  // its base size).
  virtual double tileWidth() const = 0;
};

} // namespace dvr
