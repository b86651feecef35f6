// What the picture path sees of a channel several tiles show: it may drop to key frames only when
// every one of them lets it, and one selected or large tile keeps every frame for all.
#include "connections/shared_tiles.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

class Cell final : public TileSink {
public:
  explicit Cell(bool mayDrop) : m_mayDrop(mayDrop) {}
  void setImage(const QImage &) override {}
  void showLogo() override {}
  double tileWidth() const override { return 100; }
  bool mayDecodeKeyFramesOnly() const override { return m_mayDrop; }
  bool m_mayDrop;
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

} // namespace
} // namespace dvr
