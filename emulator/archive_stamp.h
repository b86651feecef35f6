#pragma once

#include <cstdint>
#include <optional>

#include "synthetic_picture.h"

// The date and time an archive picture belongs to, burnt into the bottom of the picture as
// "YYYY-MM-DD HH:MM:SS" in white seven-segment digits on a black strip, so that a screenshot or a
// snapshot proves which moment of the archive it shows. Times are UTC, as the recorder's wall
// clock is everywhere. The reader finds the same digits again in a decoded picture.
namespace emu {

// Where the stamp goes in a picture of this size: one character cell per character.
struct StampLayout {
  double left = 0, top = 0;      // of the first character
  double cell = 0;               // advance per character
  double digitW = 0, digitH = 0; // one digit
  double stroke = 0;             // segment thickness
};
StampLayout archiveStampLayout(int width, int height);

// Draws the stamp of Unix seconds `t` (1970 to 9999) into the picture.
void drawArchiveStamp(YuvPicture &pic, int64_t t);

// Reads the stamp back from a luma plane (any picture that holds one drawn for this size, after
// compression): the Unix seconds, or nothing when some digit cannot be read.
std::optional<int64_t> readArchiveStamp(const uint8_t *luma, int width, int height, int stride);

} // namespace emu
