#pragma once

#include <cstdint>

namespace dvr {

// Halves an 8-bit plane in both directions: every output sample is the rounded mean of a 2x2
// block, taken as the mean of the two rows' means, (((a + c + 1) >> 1) + ((b + d + 1) >> 1) + 1)
// >> 1, which is what the processor's byte averaging gives (within 1 of the exact box mean).
// The output is ceil(width / 2) x ceil(height / 2): an odd last column or row is averaged with
// itself.
void halvePlane(const uint8_t *src, int srcStride, int width, int height, uint8_t *dst,
                int dstStride);

// The same rule, one sample at a time: the reference the fast path must equal.
void halvePlaneScalar(const uint8_t *src, int srcStride, int width, int height, uint8_t *dst,
                      int dstStride);

} // namespace dvr
