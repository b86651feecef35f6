/*
 * Burns a date and time into a picture as seven-segment digits and reads it back from decoded
 * luma. Drawing and reading both take their geometry from archiveStampLayout and segmentBoxes, so
 * the reader searches for nothing: it samples the places where segments would have been drawn. A
 * change to the layout, the segment table or the text format therefore has to suit both
 * directions.
 */
#include "archive_stamp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>

namespace emu {
namespace {

constexpr int kChars = 19; // "YYYY-MM-DD HH:MM:SS"
// Seven segments a..g as in the channel number: bit i of a pattern is segment a + i.
constexpr uint8_t kDigitSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
constexpr uint8_t kDash = 0x40; // segment g only

// Edges in luma pixels, with fractions; x1 and y1 are exclusive once rounded.
struct Box {
  double x0, y0, x1, y1;
};

// The boxes of the seven segments of the character cell starting at `left`.
std::array<Box, 7> segmentBoxes(const StampLayout &l, double left) {
  const double w = l.digitW, h = l.digitH, s = l.stroke, top = l.top;
  // The upper and lower verticals both reach half a stroke past the middle, so they join the
  // middle bar without a gap.
  const double mid = top + h / 2;
  return {{
      {left, top, left + w, top + s},                 // a
      {left + w - s, top, left + w, mid + s / 2},     // b
      {left + w - s, mid - s / 2, left + w, top + h}, // c
      {left, top + h - s, left + w, top + h},         // d
      {left, mid - s / 2, left + s, top + h},         // e
      {left, top, left + s, mid + s / 2},             // f
      {left, mid - s / 2, left + w, mid + s / 2},     // g
  }};
}

// Rounds a box to whole pixels, clips it to the picture and paints all three planes. The planes
// are addressed without row padding, and chroma has half the luma size in both directions.
void fill(YuvPicture &pic, const Box &b, uint8_t y, uint8_t uv) {
  const int x0 = std::clamp(static_cast<int>(std::lround(b.x0)), 0, pic.width);
  const int x1 = std::clamp(static_cast<int>(std::lround(b.x1)), 0, pic.width);
  const int y0 = std::clamp(static_cast<int>(std::lround(b.y0)), 0, pic.height);
  const int y1 = std::clamp(static_cast<int>(std::lround(b.y1)), 0, pic.height);
  for (int row = y0; row < y1; ++row) {
    std::fill(pic.y.begin() + row * pic.width + x0, pic.y.begin() + row * pic.width + x1, y);
  }
  const int cw = pic.width / 2;
  // Chroma is rounded outwards so that a box with odd edges is covered whole: luma columns 5 to 7
  // (x0 = 5, x1 = 8) paint chroma columns 2 and 3.
  for (int row = y0 / 2; row < (y1 + 1) / 2 && row < pic.height / 2; ++row) {
    for (int x = x0 / 2; x < (x1 + 1) / 2 && x < cw; ++x) {
      pic.u[static_cast<size_t>(row) * cw + x] = uv;
      pic.v[static_cast<size_t>(row) * cw + x] = uv;
    }
  }
}

std::string stampText(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  std::tm parts{};
  gmtime_r(&tt, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Mean luma of the pixels whose centres lie in the middle third of a box (its edges are where
// compression smears), or of the pixel under the box's centre when the box is too thin for that.
double meanLuma(const uint8_t *luma, int width, int height, int stride, const Box &b) {
  const double mx = (b.x1 - b.x0) / 3, my = (b.y1 - b.y0) / 3;
  auto span = [](double from, double to, double centre, int limit) {
    // Pixel i has its centre at i + 0.5, hence the shift by a half. For a box from 10 to 12 the
    // middle third is 10.67 to 11.33, which gives first = 11 and last = 10: no centre lies inside,
    // so pixel 11 under the box's centre is used.
    int first = static_cast<int>(std::ceil(from - 0.5));
    int last = static_cast<int>(std::floor(to - 0.5));
    if (first > last)
      first = last = static_cast<int>(std::floor(centre));
    return std::pair{std::clamp(first, 0, limit - 1), std::clamp(last, 0, limit - 1)};
  };
  const auto [x0, x1] = span(b.x0 + mx, b.x1 - mx, (b.x0 + b.x1) / 2, width);
  const auto [y0, y1] = span(b.y0 + my, b.y1 - my, (b.y0 + b.y1) / 2, height);
  double sum = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x)
      sum += luma[static_cast<size_t>(y) * stride + x];
  }
  // Never divides by zero, since span always yields at least one pixel each way.
  return sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

} // namespace

StampLayout archiveStampLayout(int width, int height) {
  StampLayout l;
  // 19 characters and a margin of half a cell either side across the picture's width, but never
  // taller than a fifth of the picture.
  l.cell = std::min(width / (kChars + 1.0), height / 5.0 / 1.6);
  l.digitW = l.cell * 0.7;
  l.digitH = l.cell * 1.4;
  // At least two pixels, so that segments do not vanish in small pictures.
  l.stroke = std::max(2.0, l.digitH * 0.14);
  l.left = (width - kChars * l.cell) / 2 + (l.cell - l.digitW) / 2;
  l.top = height - l.digitH - l.cell * 0.5;
  return l;
}

void drawArchiveStamp(YuvPicture &pic, int64_t t) {
  const StampLayout l = archiveStampLayout(pic.width, pic.height);
  const std::string text = stampText(t);
  // The black strip has to come first, as it paints over whatever is there. Luma 16 and 235 are
  // black and white in video range, and chroma 128 is colourless.
  fill(pic,
       {0, l.top - l.cell * 0.3, static_cast<double>(pic.width), l.top + l.digitH + l.cell * 0.3},
       16, 128);
  for (size_t i = 0; i < text.size() && i < kChars; ++i) {
    const double left = l.left + static_cast<double>(i) * l.cell;
    const char c = text[i];
    uint8_t segments = 0;
    if (c >= '0' && c <= '9') {
      segments = kDigitSegments[c - '0'];
    } else if (c == '-') {
      segments = kDash;
    } else if (c == ':') {
      // A colon is two square dots, at a quarter and three quarters of the digit height, and skips
      // the segment drawing. A space falls through with no segments set and leaves the strip bare.
      const double cx = left + l.digitW / 2;
      fill(pic,
           {cx - l.stroke / 2, l.top + l.digitH * 0.25, cx + l.stroke / 2,
            l.top + l.digitH * 0.25 + l.stroke},
           235, 128);
      fill(pic,
           {cx - l.stroke / 2, l.top + l.digitH * 0.75 - l.stroke, cx + l.stroke / 2,
            l.top + l.digitH * 0.75},
           235, 128);
      continue;
    }
    const auto boxes = segmentBoxes(l, left);
    for (int s = 0; s < 7; ++s) {
      if (segments & (1u << s))
        fill(pic, boxes[static_cast<size_t>(s)], 235, 128);
    }
  }
}

std::optional<int64_t> readArchiveStamp(const uint8_t *luma, int width, int height, int stride) {
  if (luma == nullptr || width <= 0 || height <= 0 || stride < width)
    return std::nullopt;
  const StampLayout l = archiveStampLayout(width, height);
  // Positions of the digits in "YYYY-MM-DD HH:MM:SS".
  constexpr int kDigitAt[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  int digits[14] = {};
  for (int i = 0; i < 14; ++i) {
    const auto boxes = segmentBoxes(l, l.left + kDigitAt[i] * l.cell);
    uint8_t seen = 0;
    for (int s = 0; s < 7; ++s) {
      // 125 is about halfway between the drawn black (16) and white (235).
      if (meanLuma(luma, width, height, stride, boxes[static_cast<size_t>(s)]) > 125) {
        seen |= static_cast<uint8_t>(1u << s);
      }
    }
    // The pattern must equal a table entry exactly: segments b and c alone give 0x06, the digit 1.
    // A cell with nothing lit gives 0, which is no digit, so the reading ends without a result.
    const auto *hit = std::find(std::begin(kDigitSegments), std::end(kDigitSegments), seen);
    if (hit == std::end(kDigitSegments))
      return std::nullopt;
    digits[i] = static_cast<int>(hit - std::begin(kDigitSegments));
  }
  // Indexes the 14 digits with separators already left out, so the month starts at 4 and the hour
  // at 8.
  auto number = [&](int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i)
      v = v * 10 + digits[i];
    return v;
  };
  std::tm parts{};
  parts.tm_year = number(0, 4) - 1900;
  parts.tm_mon = number(4, 2) - 1;
  parts.tm_mday = number(6, 2);
  parts.tm_hour = number(8, 2);
  parts.tm_min = number(10, 2);
  parts.tm_sec = number(12, 2);
  // Checked here because timegm would not refuse such fields but carry them over, turning month 13
  // into January of the next year.
  if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 ||
      parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 59) {
    return std::nullopt;
  }
  return static_cast<int64_t>(timegm(&parts));
}

} // namespace emu
