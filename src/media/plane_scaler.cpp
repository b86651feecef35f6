/*
 * Resizes one byte plane with a position table per axis, rebuilt only when a size changes. Both
 * entry points turn away empty sizes, call prepare() and then scaleRows(), which for each output
 * row blends two source rows into m_row and samples that row across. The tables and m_row are
 * shared members, so one object can serve only one call at a time.
 */
#include "media/plane_scaler.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DVR_HAVE_X86 1
#endif

namespace dvr {

namespace {

// Six bits keep the largest weight, 64, inside the signed bytes that _mm_maddubs_epi16 takes as
// its second operand; 128 would turn negative.
constexpr int kFractionX = 6;
constexpr int kFractionY = 8;
constexpr int kGroup = 8;

#if DVR_HAVE_X86
// Only horizontalSsse3() is compiled for SSSE3, so the rest runs on older processors and the call
// must stay behind this check.
bool hasSsse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

// 8 output samples per step: one unaligned 16-byte load, a shuffle into (first, second) byte
// pairs, one multiply-add with the pairs' weights, rounding, packing.
__attribute__((target("ssse3"))) void horizontalSsse3(const uint8_t *row, const int *base,
                                                      const uint8_t *shuffle,
                                                      const uint8_t *weights, int groups,
                                                      uint8_t *out) {
  const __m128i round = _mm_set1_epi16(1 << (kFractionX - 1));
  for (int g = 0; g < groups; ++g) {
    // Reads 16 bytes even near the row's end, which is why m_row has spare bytes.
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + base[g]));
    const __m128i pairs =
        _mm_shuffle_epi8(src, _mm_loadu_si128(reinterpret_cast<const __m128i *>(shuffle + 16 * g)));
    // A pair sums to at most 255 * 64 = 16320, so the signed 16-bit lanes never saturate.
    const __m128i sums = _mm_maddubs_epi16(
        pairs, _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + 16 * g)));
    const __m128i values = _mm_srli_epi16(_mm_add_epi16(sums, round), kFractionX);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + kGroup * g),
                     _mm_packus_epi16(values, values));
  }
}
#endif

} // namespace

// Example with 4 samples in, 2 out and 6 bits: output 0 has num = 256 - 128 = 128 and pos = 130 /
// 4 = 32, so index 0 and weight 32, the mean of samples 0 and 1. Output 1 gets pos 160: index 2,
// weight 32.
void PlaneScaler::makeAxis(Axis &axis, int in, int out, int bits) {
  const int one = 1 << bits;
  axis.index.resize(static_cast<size_t>(out));
  axis.weight.resize(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    // Centre of output sample i in source samples, in fixed point: (i + 0.5) * in / out - 0.5.
    const int64_t num = (2 * int64_t{i} + 1) * in * one - int64_t{out} * one;
    // Adding out before dividing by 2 * out rounds to nearest. When enlarging, the first centres
    // fall before sample 0 and are held at 0.
    int64_t pos = num >= 0 ? (num + out) / (2 * int64_t{out}) : 0;
    pos = std::min<int64_t>(pos, int64_t{in - 1} * one);
    int index = static_cast<int>(pos >> bits);
    int weight = static_cast<int>(pos & (one - 1));
    // With 4 samples in, position 192 becomes index 2 with weight 64, which is sample 3 alone. A
    // single sample gets index 0 and weight 0.
    if (index >= in - 1) { // the last sample: keep both taps inside the row
      index = std::max(in - 2, 0);
      weight = in >= 2 ? one : 0;
    }
    axis.index[static_cast<size_t>(i)] = index;
    axis.weight[static_cast<size_t>(i)] = static_cast<uint16_t>(std::min(weight, one));
  }
}

void PlaneScaler::prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  if (srcWidth == m_srcWidth && srcHeight == m_srcHeight && dstWidth == m_dstWidth &&
      dstHeight == m_dstHeight) {
    return;
  }
  m_srcWidth = srcWidth;
  m_srcHeight = srcHeight;
  m_dstWidth = dstWidth;
  m_dstHeight = dstHeight;
  makeAxis(m_x, srcWidth, dstWidth, kFractionX);
  makeAxis(m_y, srcHeight, dstHeight, kFractionY);
  // The padding covers the 16-byte loads, and the second tap of a row one sample wide.
  m_row.assign(static_cast<size_t>(srcWidth) + 32, 0);

  m_groupBase.clear();
  m_groupShuffle.clear();
  m_groupWeights.clear();
  // Samples after the last full group are left to horizontalScalar(); below 8 there are no groups
  // at all.
  const int groups = dstWidth / kGroup;
  for (int g = 0; g < groups; ++g) {
    const int first = m_x.index[static_cast<size_t>(kGroup * g)];
    const int last = m_x.index[static_cast<size_t>(kGroup * g + kGroup - 1)] + 1;
    // Shuffle offsets must fit 0 to 15. Halving 16 samples to 8 spans exactly 15; 24 to 8 runs
    // from 1 to 23 and does not fit. One such group drops the vector step for the whole row, as
    // horizontalFast() takes an empty m_groupBase for "not available".
    if (last - first > 15) {
      m_groupBase.clear();
      m_groupShuffle.clear();
      m_groupWeights.clear();
      return;
    }
    m_groupBase.push_back(first);
    for (int k = 0; k < kGroup; ++k) {
      const size_t i = static_cast<size_t>(kGroup * g + k);
      const int at = m_x.index[i] - first;
      const int w = m_x.weight[i];
      m_groupShuffle.push_back(static_cast<uint8_t>(at));
      m_groupShuffle.push_back(static_cast<uint8_t>(at + 1));
      m_groupWeights.push_back(static_cast<uint8_t>((1 << kFractionX) - w));
      m_groupWeights.push_back(static_cast<uint8_t>(w));
    }
  }
}

void PlaneScaler::blendRows(const uint8_t *top, const uint8_t *bottom, int width, int weight) {
  uint8_t *row = m_row.data();
  // A weight of 0 needs the top row only.
  if (weight == 0) {
    std::copy(top, top + width, row);
    return;
  }
  const unsigned wb = static_cast<unsigned>(weight);
  const unsigned wt = (1u << kFractionY) - wb;
  int x = 0;
#if defined(__SSE2__)
  // 16 samples at a time in 16-bit lanes: top * wt + bottom * wb stays below 65536.
  const __m128i zero = _mm_setzero_si128();
  const __m128i vt = _mm_set1_epi16(static_cast<short>(wt));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(wb));
  const __m128i round = _mm_set1_epi16(1 << (kFractionY - 1));
  for (; x + 16 <= width; x += 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + x));
    const auto blend = [&](__m128i t16, __m128i b16) {
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(t16, vt), _mm_mullo_epi16(b16, vb));
      // The peak is 255 * 256 + 128 = 65408, so the lanes are unsigned and the shift must be the
      // logical one.
      return _mm_srli_epi16(_mm_add_epi16(sum, round), kFractionY);
    };
    const __m128i lo = blend(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_packus_epi16(lo, hi));
  }
#endif
  // Finishes the last width % 16 samples, or the whole row without SSE2, with the same rounding.
  for (; x < width; ++x) {
    row[x] = static_cast<uint8_t>((top[x] * wt + bottom[x] * wb + (1u << (kFractionY - 1))) >>
                                  kFractionY);
  }
}

void PlaneScaler::horizontalScalar(uint8_t *out, int from, int dstWidth) const {
  for (int x = from; x < dstWidth; ++x) {
    const size_t i = static_cast<size_t>(x);
    const unsigned w = m_x.weight[i];
    // makeAxis() keeps the index at most in - 2 when there are two samples or more, so p[1] is
    // still in the row.
    const uint8_t *p = m_row.data() + m_x.index[i];
    out[x] = static_cast<uint8_t>(
        (p[0] * ((1u << kFractionX) - w) + p[1] * w + (1u << (kFractionX - 1))) >> kFractionX);
  }
}

bool PlaneScaler::horizontalFast(uint8_t *out, int dstWidth) {
#if DVR_HAVE_X86
  if (!hasSsse3() || m_groupBase.empty()) {
    return false;
  }
  const int groups = static_cast<int>(m_groupBase.size());
  horizontalSsse3(m_row.data(), m_groupBase.data(), m_groupShuffle.data(), m_groupWeights.data(),
                  groups, out);
  // For a width of 20, two groups write samples 0 to 15 and this writes 16 to 19.
  horizontalScalar(out, groups * kGroup, dstWidth);
  return true;
#else
  (void)out;
  (void)dstWidth;
  return false;
#endif
}

void PlaneScaler::scaleRows(const uint8_t *src, int srcStride, int srcHeight, uint8_t *dst,
                            int dstStride, int dstWidth, int dstHeight, bool fast) {
  for (int y = 0; y < dstHeight; ++y) {
    const int top = m_y.index[static_cast<size_t>(y)];
    // Matters for a plane of one row, where top + 1 would be outside it.
    const int bottom = std::min(top + 1, srcHeight - 1);
    blendRows(src + static_cast<long>(top) * srcStride, src + static_cast<long>(bottom) * srcStride,
              m_srcWidth, m_y.weight[static_cast<size_t>(y)]);
    uint8_t *out = dst + static_cast<long>(y) * dstStride;
    // A false return has written nothing, so the scalar step starts at sample 0.
    if (!fast || !horizontalFast(out, dstWidth)) {
      horizontalScalar(out, 0, dstWidth);
    }
  }
}

void PlaneScaler::scale(const uint8_t *src, int srcStride, int srcWidth, int srcHeight,
                        uint8_t *dst, int dstStride, int dstWidth, int dstHeight) {
  // Leaves dst and the cached tables untouched; makeAxis() divides by the output size, so zero
  // must not reach it.
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) {
    return;
  }
  prepare(srcWidth, srcHeight, dstWidth, dstHeight);
  scaleRows(src, srcStride, srcHeight, dst, dstStride, dstWidth, dstHeight, true);
}

void PlaneScaler::scaleScalar(const uint8_t *src, int srcStride, int srcWidth, int srcHeight,
                              uint8_t *dst, int dstStride, int dstWidth, int dstHeight) {
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) {
    return;
  }
  prepare(srcWidth, srcHeight, dstWidth, dstHeight);
  scaleRows(src, srcStride, srcHeight, dst, dstStride, dstWidth, dstHeight, false);
}

} // namespace dvr
