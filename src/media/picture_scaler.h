#pragma once

#include "media/ffmpeg_handles.h"
#include "media/plane_scaler.h"
#include "media/sws_context_cache.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <cstdint>
#include <vector>

namespace dvr {

// A width x height image (Format_RGB32 or Format_RGB888) that PictureScaler may write: libswscale's
// vector stores write whole groups of 16 pixels, past the last pixel of a row and, on the last
// row, past the end of a plain QImage; here every row has room for them and some bytes follow the
// last one. Null when the memory cannot be had.
QImage makeConvertibleImage(int width, int height, QImage::Format format);

// Draws `image` stretched to `target` with `painter`, in bands of at most 64 rows. Qt 6 splits a
// fill of more than 95 rows over its GUI thread pool: for every picture that wakes other threads,
// makes the caller wait for them and costs more CPU in all than doing the rows here.
void drawImageInBands(QPainter &painter, const QRect &target, const QImage &image);

// Converts decoded pictures into packed RGB images of any size, in one pass per picture and with
// as little work as the sizes allow. For Y'CbCr 4:2:0 pictures (what H.264 cameras send):
//  - while the image is at most half the picture in both directions, the planes are first halved
//    with a 2x2 box filter (cheap, and it keeps the bilinear filter from skipping samples);
//  - a remaining change of size is a bilinear scaling of the planes (PlaneScaler: 1.5 samples a
//    pixel rather than 3 or 4 in RGB);
//  - libswscale converts the planes to RGB at unchanged size, its fast path.
// Other pixel formats are converted at the picture's size and then scaled as RGB with QPainter.
// Owned by one thread; its buffers are reused from picture to picture and reallocated only when a
// size changes.
class PictureScaler {
public:
  // Fills `out` (already the wanted size, made by makeConvertibleImage) with `frame` stretched to
  // it. False when the conversion cannot be set up (out of memory, an unknown pixel format) or
  // `out` has no room for the converter's stores.
  bool convert(const AVFrame &frame, QImage &out);

  // How many libswscale contexts the conversions have built (a new one only when a size or
  // format changes).
  uint64_t contextBuilds() const { return m_sws.builds() + m_lastRowSws.builds(); }

  // Whether libswscale may write `image`'s rows whole (see makeConvertibleImage).
  static bool hasRowRoom(const QImage &image);

private:
  struct Planes {
    const uint8_t *data[4] = {};
    int linesize[4] = {};
    int width = 0;
    int height = 0;
  };
  struct HalfBuffer {
    std::vector<uint8_t> bytes;
    Planes planes;
  };

  // Halves `in` into the next buffer and returns it.
  static const Planes &halve(const Planes &in, HalfBuffer &buffer);
  // libswscale from `in` to `out` at the same size; false when no context can be had.
  bool toRgb(const Planes &in, int format, QImage &out);
  // The last row of an odd number of 4:2:0 rows.
  bool lastRowToRgb(const Planes &in, int format, QImage &out);

  SwsContextCache m_sws;
  SwsContextCache m_lastRowSws;
  std::vector<uint8_t> m_lastRowLuma;
  QImage m_lastRowRgb;
  // Scales 4:2:0 planes to the image's size into `buffer`.
  const Planes &scalePlanes(const Planes &in, int width, int height, HalfBuffer &buffer);

  std::array<HalfBuffer, 3> m_halves; // successive halvings: 1920x1080 -> 960x540 -> 480x270 ...
  HalfBuffer m_scaled;                // the planes at the image's size
  PlaneScaler m_lumaScaler;
  PlaneScaler m_chromaScaler;
  QImage m_rgb; // RGB at the picture's size, before the last scaling (formats other than 4:2:0)
};

} // namespace dvr
