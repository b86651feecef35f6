// The presenter hands every picture to its tile, converted to what the tile asks for; a tile that
// only counts pictures gets none converted, and the picture is counted as shown all the same.
#include "media/channel_presenter.h"
#include "media/stream_stats.h"
#include "media/test_view.h"
#include "support/yuv_frame.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

class CountingOnlyTile : public test::TestTile {
public:
  bool wantsImages() const override { return false; }
};

class CountingOnlyView : public SessionView {
public:
  TileSink *getView(int channel) override { return channel == 2 ? &tile : nullptr; }
  int selectedChannel() const override { return 0; }
  CountingOnlyTile tile;
};

TEST(ChannelPresenter, ATileThatOnlyCountsGetsNoConvertedPictureButTheCount) {
  const ff::Frame frame = test::yuv420Frame(704, 480);
  ASSERT_TRUE(frame);
  PresenterSettings settings;

  StreamStats stats;
  CountingOnlyView counting;
  ChannelPresenter presenter(2, counting, stats, settings);
  presenter.open();
  ASSERT_TRUE(presenter.present(*frame, 1));
  ASSERT_TRUE(presenter.present(*frame, 2));
  EXPECT_EQ(counting.tile.images(), 2);
  EXPECT_TRUE(counting.tile.lastImage().isNull()) << "nothing converted";
  EXPECT_EQ(stats.snapshot(2).framesRendered, 2u);
  presenter.refresh(); // nothing to redraw for it either
  EXPECT_EQ(counting.tile.images(), 2);

  // A tile that looks gets the picture at the size it asks for.
  StreamStats seenStats;
  test::TestView looking;
  looking.tiles[2].setRequest({352, 240, QImage::Format_RGB32, 1});
  ChannelPresenter shown(2, looking, seenStats, settings);
  shown.open();
  ASSERT_TRUE(shown.present(*frame, 1));
  EXPECT_EQ(looking.tiles[2].lastImage().size(), QSize(352, 240));
  EXPECT_EQ(seenStats.snapshot(2).framesRendered, 1u);
}

} // namespace
} // namespace dvr
