#include "media/channel_label.h"

#include <gtest/gtest.h>

#include <QColor>

namespace dvr {
namespace {

struct SizeCase {
  int pictureWidth;
  double tileWidth;
  int size;
};

TEST(LabelFontSize, FollowsThePictureToTileRatio) {
  const SizeCase cases[] = {
      {704, 352, 28},  // twice as wide as the tile
      {704, 800, 14},  // narrower than the tile
      {704, 704, 14},  // same width: ratio 1
      {1920, 352, 76}, // 5.45 x 14 truncated
      {352, 351, 14},  // ratio just above 1: 14.04 truncated
      {704, 0, 14},    // a tile without a size yet
  };
  for (const SizeCase &c : cases) {
    EXPECT_EQ(labelFontSize(c.pictureWidth, c.tileWidth), c.size)
        << c.pictureWidth << " in " << c.tileWidth;
  }
}

QImage blackPicture(int w, int h) {
  QImage p(w, h, QImage::Format_RGB888);
  p.fill(Qt::black);
  return p;
}

struct Lit {
  int pixels = 0;
  int exact = 0; // pixels of exactly the label colour
  int wrongHue = 0;
  QRect bounds;
};

Lit litPixels(const QImage &image, QColor colour) {
  Lit lit;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() == 0 && c.green() == 0 && c.blue() == 0) {
        continue;
      }
      ++lit.pixels;
      lit.bounds |= QRect(x, y, 1, 1);
      if (c == colour) {
        ++lit.exact;
      }
      // Anti-aliased edges are the label colour scaled towards black: same hue.
      const bool yellowish = c.red() == c.green() && c.blue() == 0;
      const bool whitish = c.red() == c.green() && c.green() == c.blue();
      if (colour == QColor(255, 255, 0) ? !yellowish : !whitish) {
        ++lit.wrongHue;
      }
    }
  }
  return lit;
}

class LabelColourTest : public ::testing::TestWithParam<bool> {};

TEST_P(LabelColourTest, LabelIsBurnedIntoTheTopLeftCornerInItsColour) {
  const bool selected = GetParam();
  const QColor colour = selected ? QColor(255, 255, 0) : QColor(255, 255, 255);
  QImage image = blackPicture(352, 240);
  QImage under;
  burnLabel(image, 11, selected, 28, labelFontFamily(), under);
  ASSERT_EQ(image.size(), QSize(352, 240));
  const Lit lit = litPixels(image, colour);
  EXPECT_GT(lit.exact, 40);
  EXPECT_EQ(lit.wrongHue, 0);
  // "CH-12" at 28 px: starts near x = 4, its glyphs reach from about 4 px below the top down to
  // the baseline at 32 px.
  EXPECT_GE(lit.bounds.left(), 3);
  EXPECT_LE(lit.bounds.left(), 8);
  EXPECT_GE(lit.bounds.top(), 4);
  EXPECT_LE(lit.bounds.bottom(), 28 + 4 + 2);
  EXPECT_GT(lit.bounds.width(), 50);
  EXPECT_LT(lit.bounds.right(), 140);
}

INSTANTIATE_TEST_SUITE_P(Selection, LabelColourTest, ::testing::Bool());

QImage gradient(int w, int h) {
  QImage p(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uchar *px = p.scanLine(y) + x * 3;
      px[0] = static_cast<uchar>(x * 4);
      px[1] = static_cast<uchar>(y * 5);
      px[2] = 77;
    }
  }
  return p;
}

TEST(BurnLabel, TouchesOnlyTheLabelAreaAndCanBeTakenBack) {
  const QImage original = gradient(64, 48);
  QImage image = original;
  QImage under;
  burnLabel(image, 0, false, 14, labelFontFamily(), under);
  ASSERT_FALSE(under.isNull());
  EXPECT_NE(image, original);
  EXPECT_EQ(original, gradient(64, 48)) << "an image shared with a tile is never painted over";
  // Below the label the picture comes through unchanged.
  for (int y = 30; y < 48; y += 7) {
    for (int x = 0; x < 64; x += 9) {
      EXPECT_EQ(image.pixelColor(x, y), QColor(x * 4, y * 5, 77)) << x << "," << y;
    }
  }
  restoreLabelArea(image, under);
  EXPECT_EQ(image, original);
}

TEST(BurnLabel, ChangingTheColourLeavesNoTraceOfTheOldOne) {
  QImage image = blackPicture(176, 144);
  QImage under;
  burnLabel(image, 4, false, 20, labelFontFamily(), under);
  restoreLabelArea(image, under);
  burnLabel(image, 4, true, 20, labelFontFamily(), under);
  const Lit lit = litPixels(image, QColor(255, 255, 0));
  EXPECT_GT(lit.exact, 20);
  EXPECT_EQ(lit.wrongHue, 0) << "no white edge of the old label is left";
}

TEST(BurnLabel, SizeZeroLeavesThePictureBare) {
  QImage image = gradient(64, 48);
  QImage under;
  burnLabel(image, 0, true, 0, labelFontFamily(), under);
  EXPECT_EQ(image, gradient(64, 48));
  EXPECT_TRUE(under.isNull());
}

// Bounds of the pixels brighter than `level` in every component of the label's colour.
QRect brightBounds(const QImage &image, bool yellow, int level = 96) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > level && c.green() > level && (yellow || c.blue() > level)) {
        bounds |= QRect(x, y, 1, 1);
      }
    }
  }
  return bounds;
}

struct PaintedCase {
  QSize picture;
  QSize tile; // in pixels; the tile's width also sets the font size rule
  bool selected;
};

// The label drawn at the painted size looks as the label burned into the picture would look once
// the picture is scaled to the tile: same place, same size (the font size rule), same colour.
TEST(ScaledLabel, LooksLikeTheBurnedLabelScaledWithThePicture) {
  const PaintedCase cases[] = {
      {{704, 480}, {352, 240}, true},   // size 28 at picture size, 14 on screen
      {{704, 480}, {473, 263}, false},  // D1 in a 16-tile wall: stretched unevenly
      {{1920, 1080}, {473, 263}, true}, // size 56
      {{352, 240}, {704, 480}, false},  // picture narrower than the tile: 14, shown at 28
      {{1920, 1080}, {948, 528}, false},
  };
  const QString family = labelFontFamily();
  for (const PaintedCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width()) + " in " + std::to_string(c.tile.width()));
    const int size = labelFontSize(c.picture.width(), c.tile.width());
    QImage burned = blackPicture(c.picture.width(), c.picture.height());
    QImage under;
    burnLabel(burned, 6, c.selected, size, family, under);
    const QImage reference = burned.scaled(c.tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage painted(c.tile, QImage::Format_RGB32);
    painted.fill(Qt::black);
    drawScaledLabel(painted, 6, c.selected, size, family,
                    double(c.tile.width()) / c.picture.width(),
                    double(c.tile.height()) / c.picture.height());

    const QRect want = brightBounds(reference, c.selected);
    const QRect got = brightBounds(painted, c.selected);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_LE(std::abs(got.left() - want.left()), 2);
    EXPECT_LE(std::abs(got.top() - want.top()), 2);
    EXPECT_LE(std::abs(got.right() - want.right()), 2);
    EXPECT_LE(std::abs(got.bottom() - want.bottom()), 2);
    const Lit lit = litPixels(painted, c.selected ? QColor(255, 255, 0) : QColor(255, 255, 255));
    EXPECT_GT(lit.exact, 15) << "drawn sharp in its own colour";
    EXPECT_EQ(lit.wrongHue, 0);
  }
}

TEST(LabelFontFamily, IsArialOrItsMetricCompatibleStandIn) {
  const QString family = labelFontFamily();
  EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family.toStdString();
}

} // namespace
} // namespace dvr
