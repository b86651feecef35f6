/*
 * Halves an 8-bit plane one output row at a time, averaging two source rows and then neighbouring
 * columns. The vector and scalar loops share the row selection and the rounding, and the scalar
 * row code finishes what the vector loop leaves, so both entry points give the same bytes. Without
 * SSE2 the fast one forwards to the scalar one.
 */
#include "media/yuv_halving.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dvr {

namespace {

inline uint8_t mean2(unsigned a, unsigned b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Output samples from..end of one row; an odd last column is averaged with itself.
void halveRowScalar(const uint8_t *top, const uint8_t *bottom, int width, int from, uint8_t *out) {
  const int pairs = width / 2;
  for (int x = from; x < pairs; ++x) {
    // Rows first, then columns, as in the vector loop: each step rounds up, so the order shows.
    // Top 0 0 over bottom 1 3 gives 1 and 2, then 2; columns first would give 1.
    out[x] = mean2(mean2(top[2 * x], bottom[2 * x]), mean2(top[2 * x + 1], bottom[2 * x + 1]));
  }
  if (width % 2 != 0) {
    out[pairs] = mean2(top[width - 1], bottom[width - 1]);
  }
}

// The rows of output row y; an odd last row is averaged with itself.
void sourceRows(const uint8_t *src, int srcStride, int height, int y, const uint8_t *&top,
                const uint8_t *&bottom) {
  top = src + static_cast<long>(2 * y) * srcStride;
  // With height 5, output row 2 starts at row 4 and there is no row 5 to read.
  bottom = 2 * y + 1 < height ? top + srcStride : top;
}

} // namespace

void halvePlaneScalar(const uint8_t *src, int srcStride, int width, int height, uint8_t *dst,
                      int dstStride) {
  for (int y = 0; y < (height + 1) / 2; ++y) {
    const uint8_t *top = nullptr;
    const uint8_t *bottom = nullptr;
    sourceRows(src, srcStride, height, y, top, bottom);
    halveRowScalar(top, bottom, width, 0, dst + static_cast<long>(y) * dstStride);
  }
}

void halvePlane(const uint8_t *src, int srcStride, int width, int height, uint8_t *dst,
                int dstStride) {
#if defined(__SSE2__)
  const int pairs = width / 2;
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (int y = 0; y < (height + 1) / 2; ++y) {
    const uint8_t *top = nullptr;
    const uint8_t *bottom = nullptr;
    sourceRows(src, srcStride, height, y, top, bottom);
    uint8_t *out = dst + static_cast<long>(y) * dstStride;
    int x = 0;
    // 32 source samples of both rows give 16 output samples.
    for (; x + 16 <= pairs; x += 16) {
      const auto *t = reinterpret_cast<const __m128i *>(top + 2 * x);
      const auto *b = reinterpret_cast<const __m128i *>(bottom + 2 * x);
      const __m128i v0 = _mm_avg_epu8(_mm_loadu_si128(t), _mm_loadu_si128(b));
      const __m128i v1 = _mm_avg_epu8(_mm_loadu_si128(t + 1), _mm_loadu_si128(b + 1));
      // Each 16-bit lane holds two neighbouring columns; mask and shift split them for averaging.
      const __m128i h0 = _mm_avg_epu16(_mm_and_si128(v0, lowBytes), _mm_srli_epi16(v0, 8));
      const __m128i h1 = _mm_avg_epu16(_mm_and_si128(v1, lowBytes), _mm_srli_epi16(v1, 8));
      // Lanes hold at most 255, so the saturating pack loses nothing.
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(h0, h1));
    }
    // Width 71: the loop writes samples 0 to 31, this call 32 to 35.
    halveRowScalar(top, bottom, width, x, out);
  }
#else
  halvePlaneScalar(src, srcStride, width, height, dst, dstStride);
#endif
}

} // namespace dvr
