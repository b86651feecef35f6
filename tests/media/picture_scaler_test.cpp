// Converting decoded pictures to the size a tile paints them at: the 2x2 halving and the whole
// conversion against an independent reference scaling by libswscale's bicubic filter.

#include "media/ffmpeg_handles.h"
#include "media/picture_scaler.h"
#include "media/yuv_halving.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace dvr {
namespace {

TEST(HalvePlane, FastPathEqualsTheScalarRuleAndStaysWithinOneOfTheBoxMean) {
  // Widths around the 32-sample blocks of the fast path, odd sizes (the last column or row is
  // averaged with itself), strides wider than the rows.
  const int widths[] = {1, 2, 3, 30, 31, 32, 33, 34, 64, 96, 130, 705, 1920};
  const int heights[] = {1, 2, 5, 6};
  std::mt19937 random(7);
  for (int width : widths) {
    for (int height : heights) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      const int srcStride = width + 17;
      std::vector<uint8_t> src(static_cast<size_t>(srcStride) * height);
      for (uint8_t &b : src) {
        b = static_cast<uint8_t>(random());
      }
      const int outW = (width + 1) / 2;
      const int outH = (height + 1) / 2;
      const int dstStride = outW + 5;
      std::vector<uint8_t> fast(static_cast<size_t>(dstStride) * outH, 0xEE);
      std::vector<uint8_t> scalar = fast;
      halvePlane(src.data(), srcStride, width, height, fast.data(), dstStride);
      halvePlaneScalar(src.data(), srcStride, width, height, scalar.data(), dstStride);
      EXPECT_EQ(fast, scalar);
      auto at = [&](int x, int y) {
        return int{
            src[static_cast<size_t>(std::min(y, height - 1) * srcStride + std::min(x, width - 1))]};
      };
      for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
          const int exact = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                             at(2 * x + 1, 2 * y + 1) + 2) /
                            4;
          ASSERT_LE(std::abs(fast[static_cast<size_t>(y * dstStride + x)] - exact), 1)
              << x << "," << y;
        }
        for (int x = outW; x < dstStride; ++x) { // nothing is written past the row
          ASSERT_EQ(fast[static_cast<size_t>(y * dstStride + x)], 0xEE);
        }
      }
    }
  }
}

// A decoded-looking picture: smooth gradients, a few hard edges and coloured areas, so that a
// shifted, swapped or wrongly halved plane shows.
ff::Frame patternFrame(int w, int h, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
  ff::Frame f(av_frame_alloc());
  f->width = w;
  f->height = h;
  f->format = format;
  if (av_frame_get_buffer(f.get(), 32) < 0) {
    return nullptr;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool block = (x / (w / 8) + y / (h / 6)) % 2 == 0;
      const double wave = 60 * std::sin(x * 0.05) * std::cos(y * 0.04);
      f->data[0][y * f->linesize[0] + x] =
          static_cast<uint8_t>(std::clamp(40 + (block ? 120 : 0) + wave, 16.0, 235.0));
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(64 + 128 * x / (w / 2));
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(200 - 120 * y / (h / 2));
    }
  }
  return f;
}

// libswscale's bicubic filter straight from the Y'CbCr planes to RGB32 at the wanted size.
QImage reference(const AVFrame &f, int w, int h) {
  QImage out = makeConvertibleImage(w, h, QImage::Format_RGB32);
  ff::Sws sws(sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), w, h,
                             AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                             nullptr));
  uint8_t *dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  int stride[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
  sws_scale(sws.get(), f.data, f.linesize, 0, f.height, dst, stride);
  return out;
}

struct Difference {
  double mean = 0;     // per colour component
  double within12 = 0; // share of components within 12 of the reference
};

Difference compare(const QImage &a, const QImage &b) {
  Difference d;
  long long sum = 0;
  long long close = 0;
  long long n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      for (int e : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q))}) {
        sum += e;
        close += e <= 12 ? 1 : 0;
        ++n;
      }
    }
  }
  d.mean = static_cast<double>(sum) / static_cast<double>(n);
  d.within12 = static_cast<double>(close) / static_cast<double>(n);
  return d;
}

struct ScaleCase {
  int pictureW, pictureH, tileW, tileH;
  QImage::Format format;
  const char *what;
};

TEST(PictureScaler, ConvertedPictureMatchesAReferenceScalingAtEverySize) {
  const ScaleCase cases[] = {
      {704, 480, 704, 480, QImage::Format_RGB32, "same size"},
      {704, 480, 704, 480, QImage::Format_RGB888, "same size, packed RGB24 for snapshots"},
      {704, 480, 473, 263, QImage::Format_RGB32, "D1 in a 16-tile wall"},
      {704, 480, 236, 129, QImage::Format_RGB32, "less than half: one halving first"},
      {1920, 1080, 948, 528, QImage::Format_RGB32, "Full HD in four tiles"},
      {1920, 1080, 473, 263, QImage::Format_RGB32, "Full HD in sixteen tiles: two halvings"},
      {704, 480, 1000, 700, QImage::Format_RGB32, "tile larger than the picture"},
      {352, 240, 1892, 1052, QImage::Format_RGB32, "CIF alone on a full screen"},
      {360, 242, 100, 60, QImage::Format_RGB32, "odd halves: 180x121, then 100x60"},
      {350, 242, 350, 242, QImage::Format_RGB32, "rows not a multiple of 8 pixels"},
      {354, 240, 354, 240, QImage::Format_RGB888, "packed RGB24 rows not a multiple of 8"},
  };
  PictureScaler scaler; // one scaler through every size, as a tile that is resized uses it
  for (const ScaleCase &c : cases) {
    SCOPED_TRACE(c.what);
    const ff::Frame frame = patternFrame(c.pictureW, c.pictureH);
    ASSERT_TRUE(frame);
    QImage out = makeConvertibleImage(c.tileW, c.tileH, c.format);
    ASSERT_TRUE(PictureScaler::hasRowRoom(out));
    out.fill(Qt::magenta);
    ASSERT_TRUE(scaler.convert(*frame, out));
    ASSERT_EQ(out.size(), QSize(c.tileW, c.tileH));
    ASSERT_EQ(out.format(), c.format);
    const QImage ref = reference(*frame, c.tileW, c.tileH);
    // Filters differ a little along the edges...
    const Difference d = compare(out, ref);
    EXPECT_LT(d.mean, 4.0);
    EXPECT_GT(d.within12, 0.92);
    // ...but the middle of every block of the pattern is the same colour in both: a shifted,
    // swapped or wrongly halved plane moves or recolours blocks.
    for (int by = 0; by < 6; ++by) {
      for (int bx = 0; bx < 8; ++bx) {
        const int x = (2 * bx + 1) * c.tileW / 16;
        const int y = (2 * by + 1) * c.tileH / 12;
        const QRgb p = out.pixel(x, y);
        const QRgb q = ref.pixel(x, y);
        EXPECT_LE(std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                      std::abs(qBlue(p) - qBlue(q)),
                  24)
            << "block " << bx << "," << by;
      }
    }
    // The last row too (an odd number of rows is converted in two parts).
    const QImage lastOut = out.copy(0, c.tileH - 1, c.tileW, 1);
    const QImage lastRef = ref.copy(0, c.tileH - 1, c.tileW, 1);
    EXPECT_LT(compare(lastOut, lastRef).mean, 6.0) << "last row";
    for (int y = 0; y < out.height(); y += 7) { // every pixel written, none left magenta
      for (int x = 0; x < out.width(); x += 5) {
        ASSERT_NE(out.pixel(x, y), QColor(Qt::magenta).rgb()) << x << "," << y;
      }
    }
  }
}

// A tile of odd width (a 16-tile wall's 473 x 263) converts picture after picture with the
// converter it made for the first: libswscale's own full-chroma flag for odd widths made a cached
// context mismatch and be rebuilt twice per picture.
TEST(PictureScaler, PicturesOfOneSizeReuseTheirConverters) {
  const ff::Frame frame = patternFrame(704, 480);
  ASSERT_TRUE(frame);
  PictureScaler scaler;
  QImage out = makeConvertibleImage(473, 263, QImage::Format_RGB32);
  ASSERT_TRUE(scaler.convert(*frame, out));
  const uint64_t first = scaler.contextBuilds();
  EXPECT_EQ(first, 2u) << "the even rows and the last row";
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(scaler.convert(*frame, out));
  EXPECT_EQ(scaler.contextBuilds(), first);
  // Another size builds them anew once.
  QImage other = makeConvertibleImage(236, 130, QImage::Format_RGB32);
  ASSERT_TRUE(scaler.convert(*frame, other));
  ASSERT_TRUE(scaler.convert(*frame, other));
  EXPECT_EQ(scaler.contextBuilds(), first + 1) << "even rows only: no last-row converter";
}

TEST(PictureScaler, FullRangePicturesKeepTheirRange) {
  // A camera that sends full-range (JPEG) Y'CbCr: black is 0, white 255.
  ff::Frame frame = patternFrame(176, 144, AV_PIX_FMT_YUVJ420P);
  ASSERT_TRUE(frame);
  for (int y = 0; y < 144; ++y) {
    std::fill_n(frame->data[0] + y * frame->linesize[0], 88, uint8_t{0});
    std::fill_n(frame->data[0] + y * frame->linesize[0] + 88, 88, uint8_t{255});
  }
  for (int y = 0; y < 72; ++y) {
    std::fill_n(frame->data[1] + y * frame->linesize[1], 88, uint8_t{128});
    std::fill_n(frame->data[2] + y * frame->linesize[2], 88, uint8_t{128});
  }
  PictureScaler scaler;
  QImage out = makeConvertibleImage(40, 32, QImage::Format_RGB32); // two halvings, a scaling
  ASSERT_TRUE(scaler.convert(*frame, out));
  EXPECT_LE(qRed(out.pixel(2, 16)), 3);
  EXPECT_GE(qRed(out.pixel(37, 16)), 252);
}

TEST(PictureScaler, ImageWithoutRoomForTheConvertersStoresIsRefused) {
  // A plain 44-pixel RGB32 row: libswscale would store 48 pixels into it.
  const ff::Frame frame = patternFrame(44, 36);
  ASSERT_TRUE(frame);
  QImage plain(44, 36, QImage::Format_RGB32);
  EXPECT_FALSE(PictureScaler::hasRowRoom(plain));
  PictureScaler scaler;
  EXPECT_FALSE(scaler.convert(*frame, plain));
  QImage roomy = makeConvertibleImage(44, 36, QImage::Format_RGB32);
  EXPECT_TRUE(scaler.convert(*frame, roomy));
  EXPECT_TRUE(makeConvertibleImage(0, 10, QImage::Format_RGB32).isNull());
  EXPECT_TRUE(makeConvertibleImage(10, 10, QImage::Format_ARGB32).isNull());
}

} // namespace
} // namespace dvr
