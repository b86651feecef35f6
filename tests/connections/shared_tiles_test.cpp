// What the picture path sees of a channel several tiles show: it may drop to key frames only when
// every one of them lets it, one selected tile puts it in the foreground for all, and pictures
// are converted while some tile looks at them.
#include "connections/shared_tiles.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

class Cell final : public TileSink {
public:
  explicit Cell(DecodePriority priority, bool wants = true) : m_priority(priority), m_wants(wants) {}
  bool wantsImages() const override { return m_wants; }
  void setImage(const QImage &) override {}
  void showLogo() override {}
  double tileWidth() const override { return 100; }
  DecodePriority decodePriority() const override { return m_priority; }
  DecodePriority m_priority;
  bool m_wants;
};

TEST(SharedTiles, AChannelIsInTheBackgroundOnlyWhenEveryTileIsAndInTheForegroundWhenOneIs) {
  using enum DecodePriority;
  SharedTiles tiles;
  Cell small(Background);
  Cell otherSmall(Background);
  Cell window(Normal);
  Cell selected(Foreground);
  EXPECT_EQ(tiles.getView(3), nullptr) << "nobody shows the channel";

  tiles.join(3, small);
  ASSERT_NE(tiles.getView(3), nullptr);
  EXPECT_EQ(tiles.getView(3)->decodePriority(), Background);
  tiles.join(3, otherSmall);
  EXPECT_EQ(tiles.getView(3)->decodePriority(), Background);
  tiles.join(3, window);
  EXPECT_EQ(tiles.getView(3)->decodePriority(), Normal) << "a window's tile keeps every frame";
  tiles.join(3, selected);
  EXPECT_EQ(tiles.getView(3)->decodePriority(), Foreground) << "one selected cell is enough";
  tiles.leave(3, selected);
  tiles.leave(3, window);
  EXPECT_EQ(tiles.getView(3)->decodePriority(), Background);
  otherSmall.m_priority = Foreground; // its cell was selected
  EXPECT_EQ(tiles.getView(3)->decodePriority(), Foreground);
  EXPECT_EQ(tiles.getView(4), nullptr);
}

// A channel only counting tools show (dvr-cli wall) has nothing converted; one window's tile
// among them gets pictures for all.
TEST(SharedTiles, PicturesAreConvertedOnlyWhileSomeTileOfTheChannelWantsThem) {
  SharedTiles tiles;
  Cell counter(DecodePriority::Normal, false);
  Cell otherCounter(DecodePriority::Normal, false);
  Cell window(DecodePriority::Normal, true);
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
