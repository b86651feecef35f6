// The tiles' digital zoom: the geometry alone, then a tile fed by the picture path under the
// offscreen platform, then the tiles of the live dialog.

#include "live/main_dialog.h"
#include "live/one_tile_view.h"
#include "live/tile_zoom.h"
#include "live/video_box.h"
#include "live/video_ci_view.h"
#include "media/channel_presenter.h"
#include "media/stream_stats.h"
#include "ui_Window.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace dvr {
namespace {

bool inside(const QRectF &view) {
  constexpr double e = 1e-12;
  return view.left() >= -e && view.top() >= -e && view.right() <= 1 + e && view.bottom() <= 1 + e;
}

struct WheelCase {
  QPointF at;
  double notches;
};

TEST(TileZoomGeometry, WheelKeepsThePointUnderThePointer) {
  const WheelCase cases[] = {
      {{0.5, 0.5}, 1}, {{0.1, 0.9}, 3}, {{1, 1}, 2}, {{0, 0}, 4}, {{0.73, 0.21}, 0.5},
  };
  for (const WheelCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    TileZoom zoom;
    zoom.wheel({0.3, 0.6}, 2); // from a zoom already moved off the centre
    const QPointF before = zoom.pictureAt(c.at);
    zoom.wheel(c.at, c.notches);
    const QPointF after = zoom.pictureAt(c.at);
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
    EXPECT_GT(zoom.factor(), 1.25 * 1.25);
    EXPECT_TRUE(inside(zoom.view()));
  }
}

TEST(TileZoomGeometry, FactorStaysBetweenOneAndEightAndPanningStaysInThePicture) {
  TileZoom zoom;
  zoom.wheel({0.9, 0.9}, 100);
  EXPECT_DOUBLE_EQ(zoom.factor(), TileZoom::kMaxFactor);
  EXPECT_NEAR(zoom.view().width(), 1 / TileZoom::kMaxFactor, 1e-12);
  const QPointF drags[] = {{5, 0}, {-50, 3}, {0.01, -0.02}, {2, 2}, {-7, -7}};
  for (const QPointF &d : drags) {
    const QRectF before = zoom.view();
    zoom.pan(d);
    EXPECT_TRUE(inside(zoom.view())) << d.x() << "," << d.y();
    EXPECT_NEAR(zoom.view().width(), before.width(), 1e-12) << "panning does not zoom";
  }
  // A small drag moves the picture with the pointer: the part shown moves the other way.
  zoom.wheel({0.5, 0.5}, -100);
  zoom.wheel({0.5, 0.5}, 4);
  const QRectF before = zoom.view();
  zoom.pan({0.1, -0.1});
  EXPECT_NEAR(zoom.view().x(), before.x() - 0.1 * before.width(), 1e-12);
  EXPECT_NEAR(zoom.view().y(), before.y() + 0.1 * before.height(), 1e-12);

  zoom.wheel({0.2, 0.7}, -4.0);
  EXPECT_FALSE(zoom.zoomed()) << "as many notches out as in: whole again";
  EXPECT_EQ(zoom.view(), QRectF(0, 0, 1, 1));
  zoom.wheel({0.2, 0.7}, -3);
  EXPECT_EQ(zoom.factor(), 1);
}

// A grey ramp from left to right: the grey level says which column of the picture is shown. With
// `stripes`, every other column is black or white instead.
ff::Frame rampFrame(int w, int h, bool stripes = false) {
  ff::Frame f(av_frame_alloc());
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(f.get(), 32) < 0)
    return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f->data[0][y * f->linesize[0] + x] =
          static_cast<uint8_t>(stripes ? (x % 2 != 0 ? 235 : 16) : 16 + x * 219 / (w - 1));
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < h / 2; ++y)
      std::fill_n(f->data[p] + y * f->linesize[p], w / 2, uint8_t{128});
  return f;
}

void wheel(QWidget &w, QPointF at, int angle) {
  QWheelEvent e(at, w.mapToGlobal(at), {}, {0, angle}, Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &e);
}

void mouse(QWidget &w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

QRect labelBounds(const QImage &image) {
  QRect bounds; // the yellow label on the ramp's dark left edge
  for (int y = 0; y < image.height() / 3; ++y)
    for (int x = 0; x < image.width() / 4; ++x)
      if (image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).blue() < 100)
        bounds |= QRect(x, y, 1, 1);
  return bounds;
}

class ZoomedTile : public ::testing::Test {
protected:
  void SetUp() override {
    tile.resize(320, 240);
    tile.init(0, QImage());
    tile.grab();
    presenter.open();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(presenter.present(*frame, 1));
  }
  void TearDown() override { presenter.forget(); }
  // The picture path's next pass (a new picture or the idle redraw) and a paint.
  QImage shown() {
    presenter.refresh();
    return tile.grab().toImage();
  }
  int greyAt(const QImage &image, QPoint at) { return image.pixelColor(at).green(); }

  VideoCIView tile;
  StreamStats stats;
  PresenterSettings settings;
  OneTileView view{0, tile};
  ChannelPresenter presenter{0, view, stats, settings};
  ff::Frame frame = rampFrame(1280, 720);
};

TEST_F(ZoomedTile, WheelZoomsAroundThePointerWithASharpPictureAndTheLabelStays) {
  const QImage whole = shown();
  const QRect label = labelBounds(whole);
  ASSERT_FALSE(label.isEmpty());
  const QPoint at(240, 100);
  const int grey = greyAt(whole, at);
  wheel(tile, at, 3 * 120);
  EXPECT_NEAR(tile.zoom().factor(), 1.25 * 1.25 * 1.25, 1e-9);
  EXPECT_EQ(tile.pictureRequest().crop, tile.zoom().view());

  // Before the picture path has made the new part, the tile places the old picture.
  const QImage placed = tile.grab().toImage();
  EXPECT_NEAR(greyAt(placed, at), grey, 3);

  const QImage zoomed = shown();
  EXPECT_NEAR(greyAt(zoomed, at), grey, 3) << "the same column stays under the pointer";
  // Zoomed about 2x: the ramp across the tile spans half the grey levels it did.
  const int span = greyAt(whole, {310, 120}) - greyAt(whole, {10, 120});
  const int zoomedSpan = greyAt(zoomed, {310, 120}) - greyAt(zoomed, {10, 120});
  EXPECT_NEAR(zoomedSpan * tile.zoom().factor(), span, 6);
  EXPECT_EQ(labelBounds(zoomed), label) << "the label is not zoomed";

  tile.resetZoomAction()->trigger();
  EXPECT_FALSE(tile.zoom().zoomed());
  EXPECT_EQ(shown(), whole);
}

TEST_F(ZoomedTile, DraggingPansInsideThePictureAndAClickDoesNot) {
  wheel(tile, {160, 120}, 6 * 120);
  const QRectF before = tile.zoom().view();
  // A click (press and release on the spot) leaves the zoom alone.
  mouse(tile, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  mouse(tile, QEvent::MouseMove, {101, 100}, Qt::LeftButton);
  mouse(tile, QEvent::MouseButtonRelease, {101, 100}, Qt::NoButton);
  EXPECT_EQ(tile.zoom().view(), before);

  const QImage start = shown();
  mouse(tile, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  mouse(tile, QEvent::MouseMove, {140, 100}, Qt::LeftButton);
  mouse(tile, QEvent::MouseButtonRelease, {140, 100}, Qt::NoButton);
  const QImage dragged = shown();
  EXPECT_NEAR(greyAt(dragged, {140, 100}), greyAt(start, {100, 100}), 3)
      << "the picture follows the pointer";

  // Drags far past the picture's edges, each way.
  const auto dragMany = [&](QPointF from, QPointF to) {
    for (int i = 0; i < 6; ++i) {
      mouse(tile, QEvent::MouseButtonPress, from, Qt::LeftButton);
      mouse(tile, QEvent::MouseMove, to, Qt::LeftButton);
      mouse(tile, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
  };
  dragMany({310, 230}, {10, 10});
  EXPECT_NEAR(tile.zoom().view().right(), 1, 1e-12) << "dragged to the top left: the right edge";
  EXPECT_NEAR(tile.zoom().view().bottom(), 1, 1e-12);
  dragMany({10, 10}, {310, 230});
  const QRectF view = tile.zoom().view();
  EXPECT_TRUE(view.left() >= 0 && view.top() >= 0 && view.right() <= 1 && view.bottom() <= 1);
  EXPECT_EQ(view.topLeft(), QPointF(0, 0)) << "dragged to the bottom right: the top left shows";
  EXPECT_LE(greyAt(shown(), {0, 120}), greyAt(start, {0, 120})) << "the picture's left edge";
}

TEST_F(ZoomedTile, ZoomedPicturesAreMadeFromTheRecordersPixels) {
  // Single-pixel stripes are a flat grey in a tile a quarter of the picture's width; zoomed in
  // 8x they are made from the picture's own pixels and stand apart again.
  frame = rampFrame(1280, 720, true);
  ASSERT_TRUE(presenter.present(*frame, 2));
  const auto contrast = [&](const QImage &image) {
    int low = 255;
    int high = 0;
    for (int x = 100; x < 200; ++x) {
      low = std::min(low, greyAt(image, {x, 200}));
      high = std::max(high, greyAt(image, {x, 200}));
    }
    return high - low;
  };
  EXPECT_LT(contrast(shown()), 40);
  wheel(tile, {160, 120}, 20 * 120);
  ASSERT_EQ(tile.zoom().factor(), TileZoom::kMaxFactor);
  EXPECT_GT(contrast(shown()), 100);
}

TEST(ZoomedDialogTile, ClickStillSelectsAndDoubleClickStillTogglesTheSingleTile) {
  Main_Dialog dlg;
  dlg.resize(1000, 560);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  VideoCIView *tile = dlg.tile(6);
  wheel(*tile, {30, 30}, 240);
  ASSERT_TRUE(tile->zoom().zoomed());
  const QRectF view = tile->zoom().view();
  QTest::mouseClick(tile, Qt::LeftButton, {}, {40, 40});
  EXPECT_EQ(dlg.getSelectChannel(), 6);
  EXPECT_EQ(dlg.getSplitMode(), 16);
  QTest::mouseDClick(tile, Qt::LeftButton, {}, {40, 40});
  EXPECT_EQ(dlg.getSplitMode(), 1);
  EXPECT_EQ(tile->zoom().view(), view) << "the zoom follows the tile to its new size";
  QTest::mouseDClick(tile, Qt::LeftButton, {}, {40, 40});
  EXPECT_EQ(dlg.getSplitMode(), 16);
  const auto frame = dlg.form().m_viewBox->selectionFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, tile->geometry().translated(1, -1)) << "the frame stays on the tile's edge";
}

TEST(DialogTileMenu, StatisticsOnAllTilesAndOffAgain) {
  Main_Dialog dlg;
  dlg.tile(2)->statisticsAction()->trigger();
  dlg.tile(9)->allStatisticsAction(true)->trigger();
  for (int ch = 0; ch < 16; ++ch) {
    EXPECT_TRUE(dlg.tile(ch)->statisticsShown()) << ch;
    EXPECT_TRUE(dlg.tile(ch)->statisticsAction()->isChecked()) << ch;
  }
  dlg.tile(0)->allStatisticsAction(false)->trigger();
  for (int ch = 0; ch < 16; ++ch)
    EXPECT_FALSE(dlg.tile(ch)->statisticsShown()) << ch;
}

} // namespace
} // namespace dvr
