// The tile and the dialog's layouts under the offscreen platform, without a recorder.

#include "live/main_dialog.h"
#include "live/one_tile_view.h"
#include "live/split_controller.h"
#include "live/video_box.h"
#include "live/video_ci_view.h"
#include "media/channel_label.h"
#include "media/channel_presenter.h"
#include "media/stream_stats.h"
#include "protocol/session_view.h"
#include "support/yuv_frame.h"
#include "ui_Window.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace dvr {
namespace {

QImage filled(QColor c, int w = 64, int h = 48) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

QColor centre(const QImage &img) { return img.pixelColor(img.width() / 2, img.height() / 2); }

// init sets the logo and setImage a picture before any paint, yet the first paint draws the logo.
// showingLogo is still false right after setImage because it follows what was painted, not what
// was set.
TEST(VideoTile, FirstDrawShowsTheLogoEvenWithAPictureSet) {
  VideoCIView tile;
  tile.resize(80, 60);
  tile.init(3, filled(Qt::blue));
  tile.setImage(filled(Qt::red));
  EXPECT_FALSE(tile.showingLogo());
  EXPECT_EQ(centre(tile.grab().toImage()), QColor(Qt::blue));
  EXPECT_TRUE(tile.showingLogo());

  // A picture handed over from another thread is drawn by the next paint.
  std::thread render([&] { tile.setImage(filled(Qt::green)); });
  render.join();
  EXPECT_EQ(centre(tile.grab().toImage()), QColor(Qt::green));
  tile.setLogo();
  EXPECT_EQ(centre(tile.grab().toImage()), QColor(Qt::blue));
}

TEST(VideoTile, PictureIsStretchedToTheWholeTile) {
  VideoCIView tile;
  tile.resize(100, 100);
  tile.init(0, filled(Qt::black));
  tile.grab(); // first draw: logo
  // A 4:1 picture in a square tile: kept in proportion it would be 100 by 25 and leave about 37
  // rows free above and below. White in rows 0 and 99 shows that width and height are scaled
  // independently.
  QImage wide(200, 50, QImage::Format_RGB32);
  wide.fill(Qt::white);
  for (int y = 0; y < 50; ++y)
    wide.setPixelColor(199, y, Qt::red);
  tile.setImage(wide);
  const QImage shown = tile.grab().toImage();
  EXPECT_EQ(shown.pixelColor(50, 0), QColor(Qt::white)) << "no letterbox above";
  EXPECT_EQ(shown.pixelColor(50, 99), QColor(Qt::white)) << "no letterbox below";
  // Only red is compared: it is 255 in the white area and in the red last column, so any blend of
  // the two passes, while an unpainted black edge would fail.
  EXPECT_EQ(shown.pixelColor(99, 50).red(), 255);
}

TEST(VideoTile, RepaintsAreCoalescedOnTheUiThread) {
  VideoCIView tile;
  tile.resize(40, 30);
  tile.init(0, filled(Qt::black));
  tile.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile.drawCount() > 0; }, 20000)) << "the first paint";
  const int before = tile.drawCount();
  std::thread render([&] {
    for (int i = 0; i < 200; ++i)
      tile.setImage(filled(QColor(i, 0, 0)));
  });
  // join blocks the UI thread during the hand-overs, so no event loop runs between them and their
  // repaints can only happen in the waits that follow.
  render.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tile.drawCount() > before; }, 20000));
  QTest::qWait(50);
  EXPECT_LT(tile.drawCount() - before, 20) << "200 hand-overs must not queue 200 repaints";
  EXPECT_EQ(tile.image().pixelColor(0, 0), QColor(199, 0, 0)) << "the newest picture is kept";
}

TEST(VideoTile, AskedForPicturesAtItsSizeAndCopiesThemPixelForPixel) {
  VideoCIView tile;
  tile.resize(120, 90);
  tile.init(0, filled(Qt::black));
  tile.grab(); // first draw: logo
  const PictureRequest asked = tile.pictureRequest();
  EXPECT_EQ(asked.width, 120);
  EXPECT_EQ(asked.height, 90);
  EXPECT_EQ(asked.format, QImage::Format_RGB32);

  // Red and green encode the column and the row (at most 238 and 178, so neither overflows), which
  // makes every pixel unique: a shift or a rescale by even one pixel breaks the comparison.
  QImage picture(120, 90, QImage::Format_RGB32);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x)
      picture.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) % 256));
  tile.setPicture(picture, 0);
  EXPECT_EQ(tile.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);

  // Resized: the next pictures are asked for at the new size; the one made for the old size
  // still fills the tile until then.
  tile.resize(200, 150);
  const QImage stretched = tile.grab().toImage();
  EXPECT_EQ(tile.pictureRequest().width, 200);
  EXPECT_EQ(tile.pictureRequest().height, 150);
  EXPECT_EQ(stretched.pixelColor(199, 149), picture.pixelColor(119, 89));
  EXPECT_EQ(stretched.pixelColor(0, 0), picture.pixelColor(0, 0));
}

// Zero stands for nothing waiting. A picture from setPicture starts the wait, later ones leave its
// start alone, and a paint ends it.
TEST(VideoTile, TellsSinceWhenItHoldsPicturesItHasNotPainted) {
  VideoCIView tile;
  tile.resize(40, 30);
  tile.init(0, filled(Qt::black));
  tile.grab(); // first draw: logo
  EXPECT_EQ(tile.unpaintedSinceNs(), 0);
  tile.setPicture(filled(Qt::red, 40, 30), 1);
  const int64_t since = tile.unpaintedSinceNs();
  EXPECT_GT(since, 0);
  // Without a pause the two hand-overs could carry nearly the same time, and a start wrongly moved
  // to the second one might go unnoticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  tile.setPicture(filled(Qt::green, 40, 30), 2);
  EXPECT_EQ(tile.unpaintedSinceNs(), since) << "behind since the first picture still waiting";
  tile.grab();
  EXPECT_EQ(tile.unpaintedSinceNs(), 0) << "painted: not behind";
  tile.setImage(filled(Qt::blue, 40, 30)); // a redraw of a picture already counted
  EXPECT_EQ(tile.unpaintedSinceNs(), 0);
}

// Luma 16 and chroma 128 are black in limited-range YUV, so whatever is lit in the painted tile
// comes from the label. Returns null if the frame could not be made. Both sizes must be even,
// since the chroma planes are filled at half width and height.
ff::Frame blackFrame(int w, int h) {
  ff::Frame f = test::yuv420Frame(w, h);
  if (!f)
    return nullptr;
  for (int y = 0; y < h; ++y)
    std::fill_n(f->data[0] + y * f->linesize[0], w, uint8_t{16});
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < h / 2; ++y)
      std::fill_n(f->data[p] + y * f->linesize[p], w / 2, uint8_t{128});
  return f;
}

// The smallest rectangle around the label's pixels, or an empty one when there are none. Both
// colours need red and green above 96; blue then decides, below 40 for yellow and above 96 for
// white. A dimmed yellow edge such as (128, 128, 0) still counts as yellow, while blue from 40 to
// 96 counts as neither.
QRect litBounds(const QImage &image, bool yellow) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 96 && c.green() > 96 && (yellow ? c.blue() < 40 : c.blue() > 96))
        bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

struct PaintedLabelCase {
  QSize picture;
  QSize tile;
  bool selected;
};

// The label on the painted tile: where and as large as the label burned into the picture would
// be once the picture is stretched to the tile (the font size rule), yellow on the selected
// channel, white on the others.
TEST(VideoTile, PaintedLabelKeepsTheLabelRules) {
  const PaintedLabelCase cases[] = {
      {{704, 480}, {352, 240}, true},  // size 28 on the picture, 14 on the screen
      {{704, 480}, {473, 263}, false}, // the 16-tile wall of a full-HD screen
      {{352, 240}, {704, 480}, true},  // a picture narrower than its tile: 14, seen at 28
  };
  for (const PaintedLabelCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width()) + " in " + std::to_string(c.tile.width()));
    VideoCIView tile;
    tile.resize(c.tile);
    tile.init(3, filled(Qt::blue));
    tile.grab(); // first draw: logo
    StreamStats stats;
    PresenterSettings settings;
    OneTileView view(3, tile);
    view.selected = c.selected ? 3 : 5;
    ChannelPresenter presenter(3, view, stats, settings);
    presenter.open();
    const ff::Frame frame = blackFrame(c.picture.width(), c.picture.height());
    ASSERT_TRUE(frame);
    ASSERT_TRUE(presenter.present(*frame, 1));
    const QImage painted = tile.grab().toImage();
    ASSERT_EQ(painted.size(), c.tile);

    QImage burned(c.picture, QImage::Format_RGB888);
    burned.fill(Qt::black);
    QImage under;
    burnLabel(burned, 3, c.selected, labelFontSize(c.picture.width(), c.tile.width()),
              labelFontFamily(), under);
    const QImage reference = burned.scaled(c.tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect want = litBounds(reference, c.selected);
    const QRect got = litBounds(painted, c.selected);
    ASSERT_FALSE(want.isEmpty());
    ASSERT_FALSE(got.isEmpty()) << "no " << (c.selected ? "yellow" : "white") << " label";
    // Smooth scaling softens the reference's edges, so each corner may be off by 3 pixels, counted
    // as horizontal plus vertical distance.
    EXPECT_LE((got.topLeft() - want.topLeft()).manhattanLength(), 3);
    EXPECT_LE((got.bottomRight() - want.bottomRight()).manhattanLength(), 3);
    EXPECT_TRUE(litBounds(painted, !c.selected).isEmpty()) << "only the label's own colour";
    presenter.forget();
  }
}

// A fixture dialog: the real live dialog, shown, not connected.
class LiveDialogLayout : public ::testing::Test {
protected:
  // Waits until the window is exposed because the tests read visibility and geometry, which are
  // settled only then.
  void SetUp() override {
    dlg.resize(1000, 560);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  // In channel order, not in screen order: with channel 9 in the first slot the list still begins
  // with 0 and 1.
  std::vector<int> visibleChannels() const {
    std::vector<int> v;
    for (int ch = 0; ch < 16; ++ch)
      if (dlg.tile(ch)->isVisible())
        v.push_back(ch);
    return v;
  }
  // Computes the slot from the box's size at the time of the call, so it must be called again
  // after a resize. The tests thus check that the tiles go where the split functions put them, not
  // those functions' own numbers.
  QRect expectedFrame(int mode, int slot) const {
    const QSize box = dlg.form().m_viewBox->size();
    const auto f = split::toTopLeft(
        split::slotFrame(mode, slot, float(box.width()), float(box.height())), box.height());
    return {f.x, f.y, f.width, f.height};
  }
  void doubleClick(int ch) { QTest::mouseDClick(dlg.tile(ch), Qt::LeftButton); }

  Main_Dialog dlg;
};

TEST_F(LiveDialogLayout, StartsWithSixteenTilesInTheGridAndNotConnected) {
  EXPECT_EQ(dlg.form().m_textField_Time->text(), "Not Connected");
  EXPECT_EQ(dlg.form().m_connectButton->text(), "Connect");
  EXPECT_EQ(visibleChannels().size(), 16u);
  for (int ch = 0; ch < 16; ++ch)
    EXPECT_EQ(dlg.tile(ch)->geometry(), expectedFrame(16, ch));
  EXPECT_TRUE(dlg.displayChannelMask().isAllMatch(true, 0, 16));
  EXPECT_EQ(dlg.form().m_textField_Pwd->maxLength(), 259);
  EXPECT_FALSE(dlg.tile(0)->image().isNull()) << "the orvana logo resource is loaded";
}

TEST_F(LiveDialogLayout, ButtonsPageGroupsAndTilesFollowTheBox) {
  // The first click switches to nine tiles, the second pages to group 1. Slot s then shows channel
  // (9 + s) % 16: slot 0 has 9, slot 7 has 0 and slot 8 has 1.
  QTest::mouseClick(dlg.form().m_split_9, Qt::LeftButton);
  QTest::mouseClick(dlg.form().m_split_9, Qt::LeftButton);
  EXPECT_EQ(visibleChannels(), (std::vector<int>{0, 1, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(dlg.tile(9)->geometry(), expectedFrame(9, 0));
  EXPECT_EQ(dlg.tile(1)->geometry(), expectedFrame(9, 8));

  dlg.resize(1300, 800);
  // The wait is needed because expectedFrame reads the box as it is: before the layout has run,
  // the old tiles would match the old box and prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.tile(1)->width() > 233; }, 20000))
      << "the tiles follow a larger box";
  EXPECT_EQ(dlg.tile(1)->geometry(), expectedFrame(9, 8));
}

TEST_F(LiveDialogLayout, ClickSelectsDoubleClickTogglesTheSingleTile) {
  QTest::mouseClick(dlg.form().m_split_9, Qt::LeftButton);
  QTest::mouseClick(dlg.form().m_split_9, Qt::LeftButton); // group 1
  QTest::mouseClick(dlg.tile(12), Qt::LeftButton);
  EXPECT_EQ(dlg.getSelectChannel(), 12);
  EXPECT_EQ(dlg.getSplitMode(), 9) << "a single click keeps the layout";

  doubleClick(12);
  EXPECT_EQ(dlg.getSplitMode(), 1);
  EXPECT_EQ(visibleChannels(), std::vector<int>{12});
  EXPECT_EQ(dlg.tile(12)->geometry(), expectedFrame(1, 0));

  // The way back restores both the layout and the group that were left: group 1 starts at channel
  // 9, so 12 returns to slot 3. getGroupCount gives the group's index, not a number of groups.
  doubleClick(12);
  EXPECT_EQ(dlg.getSplitMode(), 9);
  EXPECT_EQ(dlg.getGroupCount(), 1);
  EXPECT_EQ(visibleChannels(), (std::vector<int>{0, 1, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(dlg.tile(12)->geometry(), expectedFrame(9, 3));
}

TEST_F(LiveDialogLayout, PagedLoneTileIsHiddenOnTheWayBack) {
  QTest::mouseClick(dlg.form().m_split_4, Qt::LeftButton);
  QTest::mouseClick(dlg.form().m_split_4, Qt::LeftButton); // channels 4-7
  doubleClick(5);
  // Each click in the single-tile layout pages one channel on: 5 + 7 = 12, outside the group of
  // four that was left.
  for (int i = 0; i < 7; ++i)
    QTest::mouseClick(dlg.form().m_split_1, Qt::LeftButton);
  EXPECT_EQ(visibleChannels(), std::vector<int>{12});
  doubleClick(12);
  // Channel 12 does not belong to the restored group, so it must be hidden and not left on top.
  EXPECT_EQ(visibleChannels(), (std::vector<int>{4, 5, 6, 7}));
}

TEST_F(LiveDialogLayout, SelectionFrameFollowsTheSelectedTileWithWrapAround) {
  QTest::mouseClick(dlg.form().m_split_9, Qt::LeftButton);
  QTest::mouseClick(dlg.form().m_split_9, Qt::LeftButton);
  dlg.setSelectChannel(1);
  auto frame = dlg.form().m_viewBox->selectionFrame();
  ASSERT_TRUE(frame.has_value()) << "channel 1 is on screen in group 1 (as 17)";
  EXPECT_EQ(*frame, dlg.tile(1)->geometry().translated(1, -1));
  EXPECT_EQ(dlg.getPrevSelectChannel(), 0);
  // Group 1 does not show channel 2, so the frame goes away although the channel is selected.
  dlg.setSelectChannel(2);
  EXPECT_FALSE(dlg.form().m_viewBox->selectionFrame().has_value());
  EXPECT_EQ(dlg.selectedChannel(), 2) << "the render thread sees the selection";
}

TEST_F(LiveDialogLayout, SelectingInTheSingleTileLayoutMakesItTheGroup) {
  QTest::mouseClick(dlg.form().m_split_4, Qt::LeftButton);
  doubleClick(2);
  // With one tile per group, the group index equals the channel shown.
  EXPECT_EQ(dlg.getGroupCount(), 2);
  QTest::mouseClick(dlg.form().m_split_1, Qt::LeftButton);
  EXPECT_EQ(visibleChannels(), std::vector<int>{3});
  QTest::mouseClick(dlg.tile(3), Qt::LeftButton);
  EXPECT_EQ(dlg.getSelectChannel(), 3);
  EXPECT_EQ(dlg.getGroupCount(), 3);
  QTest::mouseClick(dlg.form().m_split_1, Qt::LeftButton);
  EXPECT_EQ(visibleChannels(), std::vector<int>{4});
}

TEST_F(LiveDialogLayout, FullScreenGivesTheWholeScreenToTheVideoAndBackAgain) {
  const QRect before = dlg.form().m_viewBox->geometry();
  dlg.setVideoFullScreen(true);
  const QRect screen = dlg.screen()->geometry();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.geometry().size() == screen.size(); }, 20000))
      << "sized to the screen even without a manager";
  EXPECT_FALSE(dlg.form().m_controlPanel->isVisible());
  EXPECT_EQ(dlg.form().m_viewBox->geometry(), dlg.rect()) << "no margin around the video";
  EXPECT_EQ(dlg.tile(0)->geometry(), expectedFrame(16, 0));

  dlg.setVideoFullScreen(false);
  // The saved box geometry belongs to a 1000 by 560 dialog, so that size is restored before the
  // comparison.
  dlg.resize(1000, 560);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.form().m_viewBox->geometry() == before; }, 20000))
      << "the margins come back";
  EXPECT_TRUE(dlg.form().m_controlPanel->isVisible());
}

} // namespace
} // namespace dvr
