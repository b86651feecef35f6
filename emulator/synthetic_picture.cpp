#include "synthetic_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace emu {
namespace {

struct Rect {
  double x0, y0, x1, y1; // scene coordinates
};

// Seven segments: a top, b upper right, c lower right, d bottom, e lower left, f upper left,
// g middle. Bit i of a digit's pattern is segment a + i.
constexpr uint8_t kDigitSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

void digitRects(int digit, double left, double top, double w, double h, double stroke,
                std::vector<Rect> &out) {
  const uint8_t seg = kDigitSegments[digit];
  const double mid = top + h / 2;
  const Rect parts[7] = {
      {left, top, left + w, top + stroke},                          // a
      {left + w - stroke, top, left + w, mid + stroke / 2},         // b
      {left + w - stroke, mid - stroke / 2, left + w, top + h},     // c
      {left, top + h - stroke, left + w, top + h},                  // d
      {left, mid - stroke / 2, left + stroke, top + h},             // e
      {left, top, left + stroke, mid + stroke / 2},                 // f
      {left, mid - stroke / 2, left + w, mid + stroke / 2},         // g
  };
  for (int i = 0; i < 7; ++i) {
    if (seg & (1u << i)) {
      out.push_back(parts[i]);
    }
  }
}

class ViewTransform {
public:
  ViewTransform(int w, int h, const PtzView &v) : w_(w), h_(h), v_(v) {}
  // Output pixel of a scene coordinate.
  double outX(double sx) const { return (sx - w_ / 2.0 - v_.panX * w_) * v_.zoom + w_ / 2.0; }
  double outY(double sy) const { return (sy - h_ / 2.0 - v_.panY * h_) * v_.zoom + h_ / 2.0; }
  double sceneX(double ox) const { return (ox - w_ / 2.0) / v_.zoom + w_ / 2.0 + v_.panX * w_; }

private:
  int w_, h_;
  PtzView v_;
};

void fillPlane(std::vector<uint8_t> &plane, int stride, int rows, double x0, double y0, double x1,
               double y1, uint8_t value) {
  const int ix0 = std::clamp(static_cast<int>(std::lround(x0)), 0, stride);
  const int ix1 = std::clamp(static_cast<int>(std::lround(x1)), 0, stride);
  const int iy0 = std::clamp(static_cast<int>(std::lround(y0)), 0, rows);
  const int iy1 = std::clamp(static_cast<int>(std::lround(y1)), 0, rows);
  for (int y = iy0; y < iy1; ++y) {
    std::fill(plane.begin() + y * stride + ix0, plane.begin() + y * stride + ix1, value);
  }
}

void fillRect(YuvPicture &pic, const ViewTransform &t, const Rect &r, uint8_t y, uint8_t u,
              uint8_t v) {
  const double x0 = t.outX(r.x0), x1 = t.outX(r.x1), y0 = t.outY(r.y0), y1 = t.outY(r.y1);
  fillPlane(pic.y, pic.width, pic.height, x0, y0, x1, y1, y);
  fillPlane(pic.u, pic.width / 2, pic.height / 2, x0 / 2, y0 / 2, x1 / 2, y1 / 2, u);
  fillPlane(pic.v, pic.width / 2, pic.height / 2, x0 / 2, y0 / 2, x1 / 2, y1 / 2, v);
}

} // namespace

void drawChannelPicture(YuvPicture &pic, int width, int height, int channelIndex, int frameIndex,
                        int loopFrames, const PtzView &view) {
  pic.width = width;
  pic.height = height;
  pic.y.assign(static_cast<size_t>(width) * height, 0);
  pic.u.assign(static_cast<size_t>(width / 2) * (height / 2), 0);
  pic.v.assign(pic.u.size(), 0);
  const ViewTransform t(width, height, view);

  // Background: a left-to-right luma ramp and a tint that differs per channel.
  const double hue = channelIndex * (2 * std::numbers::pi / 16);
  const auto tintU = static_cast<uint8_t>(128 + 40 * std::cos(hue));
  const auto tintV = static_cast<uint8_t>(128 + 40 * std::sin(hue));
  for (int x = 0; x < width; ++x) {
    const double sx = std::clamp(t.sceneX(x + 0.5) / width, -1.0, 2.0);
    const auto luma = static_cast<uint8_t>(std::clamp(40.0 + 60.0 * sx, 16.0, 235.0));
    for (int y = 0; y < height; ++y) {
      pic.y[static_cast<size_t>(y) * width + x] = luma;
    }
  }
  std::fill(pic.u.begin(), pic.u.end(), tintU);
  std::fill(pic.v.begin(), pic.v.end(), tintV);

  // Grid lines make panning and zooming visible.
  const double line = std::max(1.0, height / 120.0);
  for (int i = -8; i <= 16; ++i) {
    const double gx = i * width / 8.0;
    fillRect(pic, t, {gx, -2.0 * height, gx + line, 3.0 * height}, 110, tintU, tintV);
  }
  for (int i = -6; i <= 12; ++i) {
    const double gy = i * height / 6.0;
    fillRect(pic, t, {-2.0 * width, gy, 3.0 * width, gy + line}, 110, tintU, tintV);
  }

  // The channel number, as large as the picture allows.
  const int number = channelIndex + 1;
  const int digits = number >= 10 ? 2 : 1;
  const double dh = height * 0.6;
  const double dw = std::min(dh * 0.5, width * 0.8 / digits - height * 0.05);
  const double stroke = dh * 0.12;
  const double gap = dh * 0.12;
  const double totalW = digits * dw + (digits - 1) * gap;
  std::vector<Rect> rects;
  double left = (width - totalW) / 2;
  const double top = (height - dh) / 2;
  if (digits == 2) {
    digitRects(number / 10, left, top, dw, dh, stroke, rects);
    left += dw + gap;
  }
  digitRects(number % 10, left, top, dw, dh, stroke, rects);
  for (const Rect &r : rects) {
    fillRect(pic, t, r, 235, 128, 128);
  }

  // The moving box circles the centre once per loop, so the loop joins without a jump.
  const double angle = 2 * std::numbers::pi * frameIndex / std::max(1, loopFrames);
  const double box = height * 0.12;
  const double cx = width / 2.0 + width * 0.38 * std::cos(angle);
  const double cy = height / 2.0 + height * 0.38 * std::sin(angle);
  fillRect(pic, t, {cx - box / 2, cy - box / 2, cx + box / 2, cy + box / 2}, 210, 16, 146);

  // Sensor grain that changes every frame, as a camera's does: it gives the encoder real work,
  // so the stream reaches the chosen bit rate instead of a few kbit/s of skipped blocks.
  uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(frameIndex + 1) ^
                   static_cast<uint32_t>(channelIndex) * 0x85EBCA6Bu;
  for (uint8_t &luma : pic.y) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const int grain = static_cast<int>(state & 7) - 4;
    luma = static_cast<uint8_t>(std::clamp(luma + grain, 16, 235));
  }
}

} // namespace emu
