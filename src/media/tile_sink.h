#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>

struct AVFrame;

namespace dvr {

// How a tile wants its pictures: the size it paints them at and a pixel format its painter copies
// without conversion. The picture path converts each decoded picture once, straight to that.
struct PictureRequest {
  int width = 0; // device pixels; 0 = the picture's own size (snapshots, tools without a window)
  int height = 0;
  QImage::Format format = QImage::Format_RGB888; // Format_RGB888 or Format_RGB32
  double devicePixelRatio = 1; // of the screen the tile is on; the image carries it
  // The part of the picture to show, in fractions of its size (a zoomed tile): converted from the
  // picture's own pixels, so a zoomed picture stays sharp. The label is not zoomed.
  QRectF crop{0, 0, 1, 1};

  bool operator==(const PictureRequest &) const = default;
};

// How a tile's channel is decoded when the processor cannot keep up with every channel.
//  - Normal: late frames are skipped, spread evenly over the channels (a window's tiles, tools).
//  - Background: a small unselected cell of a large wall; its channel may drop to its key frames
//    (see KeyFrameFallback).
//  - Foreground: the selected cell of such a wall, or the one shown alone; it keeps every frame
//    it can, and one foreground tile keeps a channel shared with background tiles so.
enum class DecodePriority { Normal, Background, Foreground };

// A channel's video tile as the picture path sees it. The Qt tile implements it; dvr-cli and the
// tests implement it without a window. Every call may come from any thread (in practice the
// channel's decoder thread and the render thread); the tile keeps its own lock around what it
// draws.
class TileSink {
public:
  virtual ~TileSink() = default;

  // The labelled picture of the channel, to be shown at once. The image is implicitly shared; the
  // tile may keep it as long as it likes, and nobody writes to it any more.
  virtual void setImage(const QImage &image) = 0;
  // The same, with the steady-clock time at which the picture's frame arrived from the socket, for
  // tiles that measure how long a picture took to reach the screen.
  virtual void setPicture(const QImage &image, int64_t arrivalNs) {
    (void)arrivalNs;
    setImage(image);
  }
  // The decoded picture behind the picture handed over next, at the recorder's size, for a tile
  // that saves snapshots of it: the tile may keep a reference (av_frame_ref), never write to it.
  // Called on the picture path's thread just before setPicture.
  virtual void keepFullPicture(const AVFrame &frame) { (void)frame; }
  // The part of the recorder's picture (fractions) that the image handed over next shows, so the
  // tile can place it while its zoom moves on. Called on the picture path's thread just before
  // setImage or setPicture.
  virtual void nextPictureCrop(const QRectF &crop) { (void)crop; }
  // Back to the idle logo (no video on the channel, or the session ended).
  virtual void showLogo() = 0;
  // Whether the recorder reports motion on the channel now; a tile on screen marks it.
  virtual void setMotion(bool on) { (void)on; }
  // Width of the tile's frame in device-independent points; the label grows with the ratio of
  // picture width to this width. 0 or less when the tile has no size yet (the label then keeps
  // its base size).
  virtual double tileWidth() const = 0;
  // The size and format the next pictures should have. By default the picture's own size in
  // packed RGB24, as the recorder's pictures are kept for snapshots.
  virtual PictureRequest pictureRequest() const { return {}; }
  // False for a tile that only counts pictures (a command without a window): the picture path
  // then converts nothing for it and hands over a null image, counted as shown all the same.
  virtual bool wantsImages() const { return true; }
  // Steady-clock time (ns) since which the tile holds pictures it has not painted yet; 0 when it
  // has painted the last one, or paints nothing (tiles without a screen). A tile that falls
  // behind this way tells the decoder to skip frames until the screen keeps up again.
  virtual int64_t unpaintedSinceNs() const { return 0; }
  // How the channel is decoded under load (Normal by default).
  virtual DecodePriority decodePriority() const { return DecodePriority::Normal; }
};

} // namespace dvr
