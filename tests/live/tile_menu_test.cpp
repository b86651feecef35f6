// The tile's menu under the offscreen platform: snapshots of the full-size picture, the
// statistics overlay.

#include "live/one_tile_view.h"
#include "live/snapshot_file.h"
#include "live/video_ci_view.h"
#include "media/channel_presenter.h"
#include "media/stream_stats.h"
#include "support/yuv_frame.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace dvr {
namespace {

struct Yuv {
  uint8_t y, u, v;
};

// BT.601 studio range, as the decoder's pictures are converted.
QColor rgbOf(Yuv c) {
  // Worked for the first quadrant, 41, 240, 110: y is 29.1, red 29.1 - 28.7 and green 29.1 - 43.9
  // + 14.6 both round to 0, and blue 29.1 + 225.9 gives 255.
  const double y = 1.164 * (c.y - 16);
  const auto clamp = [](double v) {
    // Rounds before clamping, because the formula can leave the range: 255.6 rounds to 256 and is
    // cut to 255. The bounds are long to match what lround returns.
    return static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
  };
  return QColor(clamp(y + 1.596 * (c.v - 128)),
                clamp(y - 0.392 * (c.u - 128) - 0.813 * (c.v - 128)),
                clamp(y + 2.017 * (c.u - 128)));
}

// A 4:2:0 picture in four quadrants: top left, top right, bottom left, bottom right.
ff::Frame quadrantFrame(int w, int h, const std::array<Yuv, 4> &quadrants) {
  ff::Frame f = test::yuv420Frame(w, h);
  // Passed on as null; the caller checks before it uses the frame.
  if (!f)
    return nullptr;
  // Takes the plane's own size, so the same rule serves the luma plane and the half-size chroma
  // planes. In a 704 x 480 picture luma (528, 120) and its chroma sample (264, 60) both give index
  // 1, top right.
  const auto quadrant = [&](int x, int y, int pw, int ph) {
    return quadrants[static_cast<size_t>((y >= ph / 2 ? 2 : 0) + (x >= pw / 2 ? 1 : 0))];
  };
  // Rows are linesize bytes apart, which may be more than the width, so the offset must not use w.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f->data[0][y * f->linesize[0] + x] = quadrant(x, y, w, h).y;
  // One chroma sample covers 2 x 2 pixels; w and h are expected to be even.
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = quadrant(x, y, w / 2, h / 2).u;
      f->data[2][y * f->linesize[2] + x] = quadrant(x, y, w / 2, h / 2).v;
    }
  }
  return f;
}

// Every colour component has to be within the tolerance by itself, which leaves room for rounding
// in the conversion but not for a wrong quadrant.
bool near(QColor a, QColor b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string text(const QColor &c) { return c.name().toStdString(); }

// Settings of the test run in a folder of its own.
class TileMenu : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsDir.isValid() && folder.isValid());
    // Must come before the first QSettings object, which takes its path when it is created.
    // Clearing then keeps a folder remembered by one test out of the next.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings().clear();
  }
  QTemporaryDir settingsDir;
  QTemporaryDir folder;
};

// Blue, green, red and light grey once converted. They differ strongly, so a swapped or flipped
// quadrant is caught, and the blue one has next to no red, which the label check relies on.
constexpr std::array<Yuv, 4> kQuadrants{
    {{41, 240, 110}, {145, 54, 34}, {82, 90, 240}, {180, 128, 128}}};

TEST_F(TileMenu, SnapshotIsTheFullSizePictureWithoutTheLabelAndTheFolderIsRemembered) {
  VideoCIView tile;
  tile.resize(176, 120);
  tile.init(4, QImage());
  tile.grab();
  StreamStats stats;
  PresenterSettings settings;
  // Leads the presenter for channel 4 to this tile; the picture then takes the same path as in the
  // window.
  OneTileView view(4, tile);
  ChannelPresenter presenter(4, view, stats, settings);
  presenter.open();
  const ff::Frame frame = quadrantFrame(704, 480, kQuadrants);
  ASSERT_TRUE(frame);
  ASSERT_TRUE(presenter.present(*frame, 1));
  ASSERT_EQ(tile.image().size(), QSize(176, 120)) << "the tile holds a picture at its own size";

  QStringList proposed;
  QString chosen = folder.filePath("incident"); // no suffix: ".png" is added
  // Captures chosen by reference, so clearing it later turns the same answer into a cancelled
  // question.
  tile.setSnapshotPathQuestion([&](const QString &path) {
    proposed << path;
    return chosen;
  });
  tile.snapshotAction()->trigger();
  ASSERT_EQ(proposed.size(), 1);
  // The name counts channels from 1 with two digits, so channel 4 is CH-05; the date and time are
  // checked for form alone.
  EXPECT_TRUE(QRegularExpression(R"(^CH-05_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.png$)")
                  .match(QFileInfo(proposed[0]).fileName())
                  .hasMatch())
      << proposed[0].toStdString();

  const QImage saved(folder.filePath("incident.png"));
  ASSERT_EQ(saved.size(), QSize(704, 480));
  // Quarter points of 704 x 480, in the order of kQuadrants and far from the borders where colours
  // could blend.
  const QPoint centres[] = {{176, 120}, {528, 120}, {176, 360}, {528, 360}};
  for (size_t q = 0; q < 4; ++q) {
    const QColor want = rgbOf(kQuadrants[q]);
    const QColor got = saved.pixelColor(centres[q]);
    EXPECT_TRUE(near(got, want)) << "quadrant " << q << ": " << text(got) << " not " << text(want);
  }
  int bright = 0; // the label would be white at the top left, in the dark blue quadrant
  // The 160 x 60 area lies well inside the 352 x 240 blue quadrant, so a strong red value there
  // could come only from something drawn over the picture.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 160; ++x)
      bright += saved.pixelColor(x, y).red() > 150;
  EXPECT_EQ(bright, 0) << "the saved picture carries no label";

  // Next time the question starts in the folder used last; a cancelled question writes nothing.
  chosen.clear();
  tile.snapshotAction()->trigger();
  ASSERT_EQ(proposed.size(), 2);
  EXPECT_EQ(QFileInfo(proposed[1]).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
  // Still just incident.png from the first snapshot.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);

  // No video: nothing to save, nothing asked.
  presenter.showLogo();
  // Going back to the logo must drop the full-size picture too, or the menu would go on saving a
  // stale one.
  EXPECT_TRUE(tile.fullPicture().isNull());
  tile.snapshotAction()->trigger();
  EXPECT_EQ(proposed.size(), 2);
  presenter.forget();
}

// An expected name in written also decides which half of the loop's checks runs.
struct WriteCase {
  const char *what;
  bool picture;
  QString name;
  QString written; // empty: the write fails
};

TEST_F(TileMenu, SnapshotFilesAreWrittenWholeOrNotAtAll) {
  QImage picture(64, 48, QImage::Format_RGB888);
  picture.fill(QColor(10, 200, 30));
  const WriteCase cases[] = {
      {"a PNG name", true, "a.png", "a.png"},
      {"no suffix", true, "b", "b.png"},
      {"a folder that does not exist", true, "missing/c.png", ""},
      {"no picture", false, "d.png", ""},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop, so a message from one case cannot satisfy the next.
    QString error;
    const QString written =
        writeSnapshot(c.picture ? picture : QImage(), folder.filePath(c.name), error);
    if (c.written.isEmpty()) {
      EXPECT_TRUE(written.isEmpty());
      EXPECT_FALSE(error.isEmpty());
      EXPECT_FALSE(QFileInfo::exists(folder.filePath(c.name)));
    } else {
      EXPECT_EQ(written, folder.filePath(c.written));
      // PNG loses nothing, so the pixels must come back exactly. The conversion is needed because
      // the loader may choose another pixel format.
      EXPECT_EQ(QImage(written).convertToFormat(QImage::Format_RGB888), picture);
    }
  }
  // Stands for a.png and b.png; a leftover from a failed write would raise the count.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "no partial files";
}

TEST_F(TileMenu, StatisticsOverlayShowsTheChannelsFiguresAndGoesAway) {
  VideoCIView tile;
  tile.resize(240, 180);
  tile.init(1, QImage());
  StreamStats stats;
  tile.setStats(&stats);
  tile.grab();
  // On a white picture the dark pixels in the corner come from the overlay, so counting them shows
  // whether it is drawn.
  QImage white(240, 180, QImage::Format_RGB32);
  white.fill(Qt::white);
  tile.setImage(white);
  const QRect corner(6, 180 - 30, 40, 24);
  const auto darkIn = [&](const QImage &shot) {
    int n = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
      for (int x = corner.left(); x <= corner.right(); ++x)
        n += shot.pixelColor(x, y).lightness() < 100;
    return n;
  };
  // The baseline: without it, darkness found later could have been there from the start.
  EXPECT_EQ(darkIn(tile.grab().toImage()), 0);

  tile.statisticsAction()->trigger();
  EXPECT_TRUE(tile.statisticsShown());
  EXPECT_FALSE(tile.statisticsFigures().measured);
  // Counted after the overlay is switched on, so that these pictures fall into its first measuring
  // interval. The decoded size is what the width below is read from.
  stats.countDecoded(1, 704, 480);
  for (int i = 0; i < 12; ++i)
    stats.countReceived(1, 5000);
  int updates = 0;
  QObject::connect(&tile, &VideoCIView::statisticsUpdated, [&] { ++updates; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return updates > 0; }, 20000));
  const ChannelRates &shown = tile.statisticsFigures();
  EXPECT_TRUE(shown.measured);
  EXPECT_EQ(shown.width, 704);
  // 12 frames of 40 kbit in a second, give or take the timer's lateness.
  EXPECT_GT(shown.receivedFps, 12 / 1.5);
  EXPECT_LE(shown.receivedFps, 12 / 0.95);
  // 5000 bytes are 40 kbit. Dividing the two rates cancels the interval, so this holds tightly
  // however late the timer fires.
  EXPECT_NEAR(shown.kbitPerSecond / shown.receivedFps, 40, 1e-6);
  EXPECT_GT(darkIn(tile.grab().toImage()), 100) << "the overlay's box at the bottom left";

  // The same action switches the overlay off, and the corner has to return to the baseline.
  tile.statisticsAction()->trigger();
  EXPECT_FALSE(tile.statisticsShown());
  EXPECT_EQ(darkIn(tile.grab().toImage()), 0);
}

} // namespace
} // namespace dvr
