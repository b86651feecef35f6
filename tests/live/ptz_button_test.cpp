#include "live/ptz_button.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace dvr {
namespace {

struct Sent {
  int channel, cmd, preset;
  bool operator==(const Sent &) const = default;
};

class RecordingTarget : public PtzTarget {
public:
  int getSelectChannel() const override { return selected; }
  int ptzControl(int channel, int cmd, int preset) override {
    sent.push_back({channel, cmd, preset});
    return 0;
  }
  int selected = 0;
  std::vector<Sent> sent;
};

TEST(PtzButton, PressSendsTheTagReleaseSendsStopWithPresetOne) {
  RecordingTarget target;
  PTZButton b;
  b.resize(40, 30);
  b.setParentDialog(&target);
  b.setTag(9);
  target.selected = 7;
  QTest::mousePress(&b, Qt::LeftButton);
  target.selected = 2;
  QTest::mouseRelease(&b, Qt::LeftButton);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{7, 9, 1}, {2, 0, 1}}));
}

// The arrow is a triangle whose tip lies farthest from its centre of mass; the direction from
// the centre of mass to the tip is where the arrow points.
double arrowDirectionDegrees(double rotation) {
  PTZButton b;
  b.resize(60, 60);
  b.setArrow(true);
  b.setRotation(rotation);
  const QImage img = b.grab().toImage();
  PTZButton blank;
  blank.resize(60, 60);
  const QImage plain = blank.grab().toImage();
  std::vector<QPoint> shape;
  double cx = 0, cy = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) != plain.pixel(x, y)) {
        shape.emplace_back(x, y);
        cx += x;
        cy += y;
      }
    }
  }
  if (shape.empty())
    return -1000;
  cx /= double(shape.size());
  cy /= double(shape.size());
  QPointF tip;
  double best = -1;
  for (const QPoint &p : shape) {
    const double d = std::hypot(p.x() - cx, p.y() - cy);
    if (d > best) {
      best = d;
      tip = QPointF(p);
    }
  }
  // Screen y points down; counter-clockwise degrees, 0 = right.
  const double deg = std::atan2(cy - tip.y(), tip.x() - cx) * 180 / std::numbers::pi;
  return std::fmod(deg + 360.0, 360.0);
}

TEST(PtzButton, DirectionArrowsPointTheWayTheyMove) {
  struct Case {
    double rotation;
    double pointsTo; // counter-clockwise degrees, 0 = right, 90 = up
  };
  // Left keeps 0; the others are turned as the window's layout turns them.
  const Case cases[] = {{0, 180}, {-45, 135},  {-90, 90},   {-135, 45},
                        {180, 0}, {-225, 315}, {-270, 270}, {-315, 225}};
  for (const auto &c : cases) {
    const double got = arrowDirectionDegrees(c.rotation);
    const double diff = std::fabs(std::remainder(got - c.pointsTo, 360.0));
    EXPECT_LT(diff, 12.0) << "rotation " << c.rotation << " points to " << got;
  }
}

} // namespace
} // namespace dvr
