/*
 * Sums the chroma of every second pixel each way and turns the sum's angle into one of 16
 * channels.
 */
#include "live/emulator_tint.h"

#include <QColor>

#include <cmath>
#include <numbers>

namespace dvr::test {

int channelOfTint(const QImage &shot, QRect area) {
  double u = 0;
  double v = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      const QColor c = shot.pixelColor(x, y);
      u += -0.169 * c.red() - 0.331 * c.green() + 0.5 * c.blue();
      v += 0.5 * c.red() - 0.419 * c.green() - 0.081 * c.blue();
    }
  }
  double angle = std::atan2(v, u);
  if (angle < 0)
    angle += 2 * std::numbers::pi;
  // 350 degrees is 15.56 steps, which rounds to 16 and wraps to channel 0.
  return static_cast<int>(std::lround(angle / (2 * std::numbers::pi / 16))) % 16;
}

} // namespace dvr::test
