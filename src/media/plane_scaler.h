#pragma once

#include <cstdint>
#include <vector>

namespace dvr {

// Bilinear scaling of one 8-bit plane (a Y', Cb or Cr plane of a decoded picture) to any size,
// pixel centres aligned. Vertical first: two source rows are blended into a row of the source's
// width, then that row is sampled at the output's positions. Positions carry 8 bits of fraction
// vertically and 6 horizontally, the processor's byte multiply-add width. Each output sample is
//   row = (top * (256 - fy) + bottom * fy + 128) >> 8
//   out = (row[xi] * (64 - fx) + row[xi + 1] * fx + 32) >> 6
// The horizontal step runs 8 samples at a time where the processor has SSSE3, else one by one;
// both give the same bytes.
class PlaneScaler {
public:
  // Scales `src` (srcWidth x srcHeight, rows srcStride bytes apart) into `dst`.
  void scale(const uint8_t *src, int srcStride, int srcWidth, int srcHeight, uint8_t *dst,
             int dstStride, int dstWidth, int dstHeight);
  // The same without the vector step: the reference the fast path must equal.
  void scaleScalar(const uint8_t *src, int srcStride, int srcWidth, int srcHeight, uint8_t *dst,
                   int dstStride, int dstWidth, int dstHeight);

private:
  struct Axis {
    std::vector<int> index;       // first source sample of each output sample
    std::vector<uint16_t> weight; // weight of the second source sample, 0 to 1 << bits
  };
  // Positions for `out` samples from `in` with `bits` bits of fraction; cached per size.
  static void makeAxis(Axis &axis, int in, int out, int bits);
  void prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
  void blendRows(const uint8_t *top, const uint8_t *bottom, int width, int weight);
  // Output samples from..dstWidth of the blended row, one by one.
  void horizontalScalar(uint8_t *out, int from, int dstWidth) const;
  bool horizontalFast(uint8_t *out, int dstWidth);
  void scaleRows(const uint8_t *src, int srcStride, int srcHeight, uint8_t *dst, int dstStride,
                 int dstWidth, int dstHeight, bool fast);

  int m_srcWidth = 0;
  int m_srcHeight = 0;
  int m_dstWidth = 0;
  int m_dstHeight = 0;
  Axis m_x;
  Axis m_y;
  std::vector<uint8_t> m_row; // the blended row, with room for 16-byte loads past its end
  // For the vector step, per group of 8 output samples: where its source bytes start, and the
  // byte shuffle and weights that make the 8 sums. Empty when some group spans more than 16
  // source bytes (shrinking by more than about 2); the scalar step then does the row.
  std::vector<int> m_groupBase;
  std::vector<uint8_t> m_groupShuffle; // 16 bytes per group
  std::vector<uint8_t> m_groupWeights; // 16 bytes per group
};

} // namespace dvr
