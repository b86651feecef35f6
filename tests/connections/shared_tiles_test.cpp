// What the picture path sees of a channel several tiles show: it may drop to key frames only when
// every one of them lets it, and one selected or large tile keeps every frame for all.
#include "connections/shared_tiles.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

class Cell final : public TileSink {
public:
  explicit Cell(bool mayDrop, bool wants = true) : m_mayDrop(mayDrop), m_wants(wants) {}
  bool wantsImages() const override { return m_wants; }
  void setImage(const QImage &) override {}
  void showLogo() override {}
  double tileWidth() const override { return 100; }
  bool mayDecodeKeyFramesOnly() const override { return m_mayDrop; }
  bool m_mayDrop;
  bool m_wants;
};

TEST(SharedTiles, AChannelMayDropToKeyFramesOnlyWhenEveryTileShowingItLetsIt) {
  SharedTiles tiles;
  Cell small(true);
  Cell otherSmall(true);
  Cell selected(false);
  EXPECT_EQ(tiles.getView(3), nullptr) << "nobody shows the channel";

  tiles.join(3, small);
  ASSERT_NE(tiles.getView(3), nullptr);
  EXPECT_TRUE(tiles.getView(3)->mayDecodeKeyFramesOnly());
  tiles.join(3, otherSmall);
  EXPECT_TRUE(tiles.getView(3)->mayDecodeKeyFramesOnly());
  tiles.join(3, selected);
  EXPECT_FALSE(tiles.getView(3)->mayDecodeKeyFramesOnly()) << "one tile keeps every frame";
  selected.m_mayDrop = true; // its cell lost the selection
  EXPECT_TRUE(tiles.getView(3)->mayDecodeKeyFramesOnly());
  selected.m_mayDrop = false;
  tiles.leave(3, selected);
  EXPECT_TRUE(tiles.getView(3)->mayDecodeKeyFramesOnly());
  EXPECT_EQ(tiles.getView(4), nullptr);
}

// A channel only counting tools show (dvr-cli wall) has nothing converted; one window's tile
// among them gets pictures for all.
TEST(SharedTiles, PicturesAreConvertedOnlyWhileSomeTileOfTheChannelWantsThem) {
  SharedTiles tiles;
  Cell counter(false, false);
  Cell otherCounter(false, false);
  Cell window(false, true);
  tiles.join(0, counter);
  tiles.join(0, otherCounter);
  EXPECT_FALSE(tiles.getView(0)->wantsImages());
  tiles.join(0, window);
  EXPECT_TRUE(tiles.getView(0)->wantsImages());
  tiles.leave(0, window);
  EXPECT_FALSE(tiles.getView(0)->wantsImages());
}

} // namespace
} // namespace dvr
