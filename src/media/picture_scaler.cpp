#include "media/picture_scaler.h"

#include "media/yuv_halving.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace dvr {

namespace {

constexpr int kRowAlignment = 64;
// Room after the last row for the widest store of the RGB24 writer.
constexpr int kTailBytes = 64;

int bytesPerPixel(QImage::Format format) { return format == QImage::Format_RGB888 ? 3 : 4; }

// Bytes a row must have: the width rounded up to whole groups of 16 pixels, which libswscale's
// vector code writes at once (measured with FFmpeg 5.1: with less, it stores past the row's end
// and, on the last row, past the image).
int neededRowBytes(int width, QImage::Format format) {
  return ((width + 15) & ~15) * bytesPerPixel(format);
}

void freeImageBytes(void *bytes) { av_free(bytes); }

bool isPlanar420(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

AVPixelFormat rgbFormat(QImage::Format format) {
  // Format_RGB32 is 0xffRRGGBB in native (little-endian) words: B, G, R, A in memory, with A set
  // to 255 by libswscale.
  return format == QImage::Format_RGB888 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGRA;
}

} // namespace

QImage makeConvertibleImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0 ||
      (format != QImage::Format_RGB32 && format != QImage::Format_RGB888)) {
    return {};
  }
  const int stride = (neededRowBytes(width, format) + kRowAlignment - 1) & ~(kRowAlignment - 1);
  auto *bytes = static_cast<uchar *>(av_malloc(static_cast<size_t>(stride) * height + kTailBytes));
  if (bytes == nullptr) {
    return {};
  }
  // The image owns the bytes from here on: the last copy of it frees them.
  return QImage(bytes, width, height, stride, format, freeImageBytes, bytes);
}

void drawImageInBands(QPainter &painter, const QRect &target, const QImage &image) {
  constexpr int kBandRows = 64;
  const bool clipped = painter.hasClipping();
  const QRegion clip = painter.clipRegion();
  for (int y = target.top(); y <= target.bottom(); y += kBandRows) {
    const QRect band(target.left(), y, target.width(),
                     std::min(kBandRows, target.bottom() + 1 - y));
    if (clipped) {
      painter.setClipRegion(clip.intersected(band));
    } else {
      painter.setClipRect(band);
    }
    painter.drawImage(target, image);
  }
  if (clipped) {
    painter.setClipRegion(clip);
  } else {
    painter.setClipping(false);
  }
}

bool PictureScaler::hasRowRoom(const QImage &image) {
  return !image.isNull() && image.bytesPerLine() >= neededRowBytes(image.width(), image.format()) &&
         image.bytesPerLine() % 4 == 0;
}

const PictureScaler::Planes &PictureScaler::halve(const Planes &in, HalfBuffer &buffer) {
  // 4:2:0 sizes: the chroma planes are ceil(luma / 2), before and after.
  const int w = (in.width + 1) / 2;
  const int h = (in.height + 1) / 2;
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  // 32-byte aligned rows, so the converter's vector loads stay inside each row.
  const int lumaStride = (w + 31) & ~31;
  const int chromaStride = (cw + 31) & ~31;
  const size_t lumaBytes = static_cast<size_t>(lumaStride) * h;
  const size_t chromaBytes = static_cast<size_t>(chromaStride) * ch;
  buffer.bytes.resize(lumaBytes + 2 * chromaBytes + 64);
  uint8_t *y = buffer.bytes.data();
  uint8_t *u = y + lumaBytes;
  uint8_t *v = u + chromaBytes;
  halvePlane(in.data[0], in.linesize[0], in.width, in.height, y, lumaStride);
  const int inChromaW = (in.width + 1) / 2;
  const int inChromaH = (in.height + 1) / 2;
  halvePlane(in.data[1], in.linesize[1], inChromaW, inChromaH, u, chromaStride);
  halvePlane(in.data[2], in.linesize[2], inChromaW, inChromaH, v, chromaStride);
  buffer.planes = Planes{{y, u, v, nullptr}, {lumaStride, chromaStride, chromaStride, 0}, w, h};
  return buffer.planes;
}

const PictureScaler::Planes &PictureScaler::scalePlanes(const Planes &in, int w, int h,
                                                        HalfBuffer &buffer) {
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  const int lumaStride = (w + 31) & ~31;
  const int chromaStride = (cw + 31) & ~31;
  const size_t lumaBytes = static_cast<size_t>(lumaStride) * h;
  const size_t chromaBytes = static_cast<size_t>(chromaStride) * ch;
  buffer.bytes.resize(lumaBytes + 2 * chromaBytes + 64);
  uint8_t *y = buffer.bytes.data();
  uint8_t *u = y + lumaBytes;
  uint8_t *v = u + chromaBytes;
  const int inChromaW = (in.width + 1) / 2;
  const int inChromaH = (in.height + 1) / 2;
  m_lumaScaler.scale(in.data[0], in.linesize[0], in.width, in.height, y, lumaStride, w, h);
  m_chromaScaler.scale(in.data[1], in.linesize[1], inChromaW, inChromaH, u, chromaStride, cw, ch);
  m_chromaScaler.scale(in.data[2], in.linesize[2], inChromaW, inChromaH, v, chromaStride, cw, ch);
  buffer.planes = Planes{{y, u, v, nullptr}, {lumaStride, chromaStride, chromaStride, 0}, w, h};
  return buffer.planes;
}

bool PictureScaler::toRgb(const Planes &in, int format, QImage &out) {
  // libswscale's fast 4:2:0 converter takes an even number of rows only (else it falls back to
  // its generic scaler, ten times slower): the last row of an odd count goes on its own.
  const bool oddRows = isPlanar420(format) && in.height % 2 == 1 && in.height > 1;
  const int rows = oddRows ? in.height - 1 : in.height;
  SwsContext *sws = m_sws.get(in.width, rows, format, out.width(), rows, rgbFormat(out.format()));
  if (sws == nullptr) {
    return false;
  }
  uint8_t *dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
  sws_scale(sws, in.data, in.linesize, 0, rows, dst, dstStride);
  return !oddRows || lastRowToRgb(in, format, out);
}

bool PictureScaler::lastRowToRgb(const Planes &in, int format, QImage &out) {
  // The row twice over, with its chroma row, as a two-row picture.
  const int y = in.height - 1;
  const int lumaStride = (in.width + 31) & ~31;
  m_lastRowLuma.resize(static_cast<size_t>(lumaStride) * 2 + 64);
  for (int copy = 0; copy < 2; ++copy) {
    std::copy_n(in.data[0] + static_cast<long>(y) * in.linesize[0], in.width,
                m_lastRowLuma.data() + copy * lumaStride);
  }
  if (m_lastRowRgb.width() != out.width() || m_lastRowRgb.format() != out.format()) {
    m_lastRowRgb = makeConvertibleImage(out.width(), 2, out.format());
    if (m_lastRowRgb.isNull()) {
      return false;
    }
  }
  SwsContext *lastRowSws =
      m_lastRowSws.get(in.width, 2, format, out.width(), 2, rgbFormat(out.format()));
  if (lastRowSws == nullptr) {
    return false;
  }
  const uint8_t *src[4] = {m_lastRowLuma.data(),
                           in.data[1] + static_cast<long>(y / 2) * in.linesize[1],
                           in.data[2] + static_cast<long>(y / 2) * in.linesize[2], nullptr};
  const int srcStride[4] = {lumaStride, in.linesize[1], in.linesize[2], 0};
  uint8_t *dst[4] = {m_lastRowRgb.bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {static_cast<int>(m_lastRowRgb.bytesPerLine()), 0, 0, 0};
  sws_scale(lastRowSws, src, srcStride, 0, 2, dst, dstStride);
  std::copy_n(m_lastRowRgb.constScanLine(0), out.width() * bytesPerPixel(out.format()),
              out.scanLine(y));
  return true;
}

bool PictureScaler::convert(const AVFrame &frame, QImage &out) {
  if (!hasRowRoom(out) || frame.width <= 0 || frame.height <= 0) {
    return false;
  }
  Planes planes{{frame.data[0], frame.data[1], frame.data[2], frame.data[3]},
                {frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.linesize[3]},
                frame.width,
                frame.height};
  const Planes *in = &planes;
  for (HalfBuffer &buffer : m_halves) {
    if (!isPlanar420(frame.format) || out.width() * 2 > in->width ||
        out.height() * 2 > in->height) {
      break;
    }
    in = &halve(*in, buffer);
  }
  if (out.width() == in->width && out.height() == in->height) {
    return toRgb(*in, frame.format, out);
  }
  if (isPlanar420(frame.format)) {
    return toRgb(scalePlanes(*in, out.width(), out.height(), m_scaled), frame.format, out);
  }
  if (m_rgb.width() != in->width || m_rgb.height() != in->height) {
    m_rgb = makeConvertibleImage(in->width, in->height, QImage::Format_RGB32);
    if (m_rgb.isNull()) {
      return false;
    }
  }
  if (!toRgb(*in, frame.format, m_rgb)) {
    return false;
  }
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  drawImageInBands(painter, QRect(0, 0, out.width(), out.height()), m_rgb);
  return true;
}

} // namespace dvr
