// Bilinear scaling of one plane: the vector path against the one-sample-at-a-time rule, and both
// against bilinear interpolation in floating point.

#include "media/plane_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace dvr {
namespace {

// Bilinear interpolation at the output sample's centre, clamped to the plane.
double bilinearAt(const std::vector<uint8_t> &src, int stride, int sw, int sh, int dw, int dh,
                  int x, int y) {
  const auto position = [](int i, int in, int out) {
    return std::clamp((i + 0.5) * in / out - 0.5, 0.0, double(in - 1));
  };
  const double px = position(x, sw, dw);
  const double py = position(y, sh, dh);
  const int x0 = int(px);
  const int y0 = int(py);
  const int x1 = std::min(x0 + 1, sw - 1);
  const int y1 = std::min(y0 + 1, sh - 1);
  const double fx = px - x0;
  const double fy = py - y0;
  const auto at = [&](int xx, int yy) { return double(src[size_t(yy * stride + xx)]); };
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
         (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

struct SizeCase {
  int sw, sh, dw, dh;
};

TEST(PlaneScaler, VectorPathEqualsTheRuleAndTheRuleIsBilinear) {
  const SizeCase cases[] = {
      {704, 480, 473, 263}, // D1 in a 16-tile wall
      {352, 240, 236, 131}, // its chroma
      {960, 540, 948, 528}, // a halved full-HD picture in four tiles
      {480, 270, 473, 263}, // nearly the same size
      {176, 144, 300, 200}, // larger
      {37, 9, 13, 5},       // widths that are not whole groups of 8
      {100, 60, 20, 12},    // shrinking by 5: groups too wide for the vector step
      {2, 2, 1, 1},         //
      {1, 1, 9, 3},         // one sample stretched
      {64, 1, 64, 7},       // rows only
  };
  std::mt19937 random(11);
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) +
                 "x" + std::to_string(c.dh));
    const int srcStride = c.sw + 13;
    std::vector<uint8_t> src(size_t(srcStride * c.sh));
    // Smooth content with noise on top, so that interpolation errors show but stay small.
    for (int y = 0; y < c.sh; ++y) {
      for (int x = 0; x < c.sw; ++x) {
        src[size_t(y * srcStride + x)] = uint8_t(
            std::clamp(128 + 90 * std::sin(x * 0.07) * std::cos(y * 0.05) + int(random() % 9) - 4,
                       0.0, 255.0));
      }
    }
    const int dstStride = c.dw + 7;
    std::vector<uint8_t> fast(size_t(dstStride * c.dh), 0xEE);
    std::vector<uint8_t> rule = fast;
    PlaneScaler a;
    PlaneScaler b;
    a.scale(src.data(), srcStride, c.sw, c.sh, fast.data(), dstStride, c.dw, c.dh);
    b.scaleScalar(src.data(), srcStride, c.sw, c.sh, rule.data(), dstStride, c.dw, c.dh);
    EXPECT_EQ(fast, rule);
    int worst = 0;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        const double want = bilinearAt(src, srcStride, c.sw, c.sh, c.dw, c.dh, x, y);
        worst = std::max(worst, int(std::lround(std::abs(rule[size_t(y * dstStride + x)] - want))));
      }
      for (int x = c.dw; x < dstStride; ++x) {
        ASSERT_EQ(fast[size_t(y * dstStride + x)], 0xEE) << "written past the row";
      }
    }
    // 6 bits of horizontal position: within 2 of exact interpolation.
    EXPECT_LE(worst, 2);
  }
}

TEST(PlaneScaler, ReusedForAnotherSizeStartsAfresh) {
  std::vector<uint8_t> src(64 * 32);
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = uint8_t(i % 64 * 4);
  }
  PlaneScaler scaler;
  std::vector<uint8_t> first(40 * 20);
  scaler.scale(src.data(), 64, 64, 32, first.data(), 40, 40, 20);
  std::vector<uint8_t> second(16 * 8);
  scaler.scale(src.data(), 64, 64, 32, second.data(), 16, 16, 8);
  PlaneScaler fresh;
  std::vector<uint8_t> expected(16 * 8);
  fresh.scale(src.data(), 64, 64, 32, expected.data(), 16, 16, 8);
  EXPECT_EQ(second, expected);
}

} // namespace
} // namespace dvr
