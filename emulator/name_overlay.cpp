#include "name_overlay.h"

#include <algorithm>
#include <cmath>

#include "bitmap_font.h"

namespace emu {
namespace {

constexpr int kCellWidth = kGlyphWidth + 1;   // font pixels per character, with its gap
constexpr int kCellHeight = kGlyphHeight + 1; // font pixels per line, with its gap
constexpr int kMaxLines = 2;

// Greedy word wrap to lines of at most `columns` characters; words longer than a line are cut.
std::vector<std::string> wrap(const std::string &text, size_t columns) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    while (!word.empty()) {
      const size_t room =
          line.empty() ? columns : (line.size() + 1 < columns ? columns - line.size() - 1 : 0);
      if (word.size() <= room) {
        line += (line.empty() ? "" : " ") + word;
        word.clear();
      } else if (line.empty()) {
        line = word.substr(0, columns);
        word.erase(0, columns);
        lines.push_back(line);
        line.clear();
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

void fill(std::vector<uint8_t> &plane, int stride, int rows, int x0, int y0, int x1, int y1,
          uint8_t value) {
  x0 = std::clamp(x0, 0, stride);
  x1 = std::clamp(x1, 0, stride);
  y0 = std::clamp(y0, 0, rows);
  y1 = std::clamp(y1, 0, rows);
  for (int y = y0; y < y1; ++y) {
    std::fill(plane.begin() + static_cast<long>(y) * stride + x0,
              plane.begin() + static_cast<long>(y) * stride + x1, value);
  }
}

} // namespace

NameLayout nameLayout(const std::string &name, int width, int height) {
  NameLayout l;
  if (name.empty() || width <= 0 || height <= 0) {
    return l;
  }
  // About 80 text lines' worth of height: a 240-line picture gets 3x3 font pixels, which a tile
  // of 120 lines still shows as a readable 7-line glyph.
  const int margin = std::max(2, height / 60);
  const int largest = std::max(1, static_cast<int>(std::lround(height / 80.0)));
  for (int s = largest; s >= 1; --s) {
    const int columns = (width - 2 * margin - s) / (kCellWidth * s);
    if (columns < 1) {
      continue;
    }
    auto lines = wrap(name, static_cast<size_t>(columns));
    if (lines.size() <= static_cast<size_t>(kMaxLines) || s == 1) {
      l.scale = s;
      l.lines = std::move(lines);
      break;
    }
  }
  if (l.lines.empty()) {
    // Not even one character fits beside the margins: draw what the picture can hold.
    l.lines = wrap(name, 1);
  }
  size_t longest = 0;
  for (const auto &line : l.lines) {
    longest = std::max(longest, line.size());
  }
  // One font pixel of black around the text on every side.
  l.boxWidth = static_cast<int>(longest) * kCellWidth * l.scale + l.scale;
  l.boxHeight = static_cast<int>(l.lines.size()) * kCellHeight * l.scale + l.scale;
  // Bottom left: a client draws its channel label at the top left.
  l.left = margin;
  l.top = std::max(0, height - margin - l.boxHeight);
  return l;
}

void drawNameOverlay(YuvPicture &pic, const std::string &name) {
  const NameLayout l = nameLayout(name, pic.width, pic.height);
  if (l.lines.empty()) {
    return;
  }
  constexpr uint8_t kBlack = 16, kWhite = 235, kNeutral = 128;
  const int cw = pic.width / 2, chh = pic.height / 2;
  fill(pic.y, pic.width, pic.height, l.left, l.top, l.left + l.boxWidth, l.top + l.boxHeight,
       kBlack);
  // The box is neutral grey in chroma, so the text is white on black whatever the channel's tint.
  fill(pic.u, cw, chh, l.left / 2, l.top / 2, (l.left + l.boxWidth + 1) / 2,
       (l.top + l.boxHeight + 1) / 2, kNeutral);
  fill(pic.v, cw, chh, l.left / 2, l.top / 2, (l.left + l.boxWidth + 1) / 2,
       (l.top + l.boxHeight + 1) / 2, kNeutral);
  const int s = l.scale;
  for (size_t row = 0; row < l.lines.size(); ++row) {
    const int top = l.top + s + static_cast<int>(row) * kCellHeight * s;
    const std::string &line = l.lines[row];
    for (size_t col = 0; col < line.size(); ++col) {
      const int left = l.left + s + static_cast<int>(col) * kCellWidth * s;
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          if (glyphPixel(line[col], gx, gy)) {
            fill(pic.y, pic.width, pic.height, left + gx * s, top + gy * s, left + (gx + 1) * s,
                 top + (gy + 1) * s, kWhite);
          }
        }
      }
    }
  }
}

} // namespace emu
