/*
 * Checks which source each cell of a wall shows: a recorder channel, a camera or nothing. The
 * tests fill a grid with put() or putRecorder(), rearrange it with swap(), clear() or setLayout(),
 * and read it back with source(). Bad indices and unusable sources show in the return value, as
 * false or as 0 cells placed. The lists of shown channels, of recorders and of cells missing from
 * the site list are worked out from the same cells.
 */
#include "wall/wall_cells.h"

#include <gtest/gtest.h>

#include <vector>

namespace dvr::wall {
namespace {

// Address, port and login ID together identify a recorder. This one sorts before kYard, which the
// expected order of the shown channels relies on.
const RecorderKey kLobby{"10.0.0.5", 554, "admin"};
const RecorderKey kYard{"yard.example.net", 8000, "guard"};

CellSource channel(const RecorderKey &key, int ch) { return RecorderChannel{key, ch}; }
CellSource camera(const QString &id) { return CameraSource{id}; }

// grid() gives an empty optional for sides outside 1 to 8, so callers must stay within that range
// for the dereference to hold.
WallCells cellsOf(int rows, int columns) { return WallCells(*WallLayout::grid(rows, columns)); }

TEST(WallCells, ARecorderFillsTheFollowingCellsWithItsChannelsAndStopsAtTheLastCell) {
  WallCells cells = cellsOf(3, 3);
  cells.put(0, camera("door"));
  // Cells 5 to 8 are the four left of nine, so channels 0 to 3 are placed and the other twelve are
  // not.
  EXPECT_EQ(cells.putRecorder(5, kLobby, 16), 4);
  EXPECT_EQ(cells.source(0), camera("door")) << "cells before it are left alone";
  for (int cell = 1; cell < 5; ++cell)
    EXPECT_TRUE(isEmpty(cells.source(cell))) << cell;
  for (int cell = 5; cell < 9; ++cell)
    EXPECT_EQ(cells.source(cell), channel(kLobby, cell - 5)) << cell;
}

TEST(WallCells, ARecorderWithFewerChannelsThanCellsFillsOnlyItsChannels) {
  WallCells cells = cellsOf(4, 4);
  // Every cell starts with its own camera, so a write outside cells 2 to 5 would show as a lost
  // one.
  for (int cell = 0; cell < 16; ++cell)
    cells.put(cell, camera(QString("cam-%1").arg(cell)));
  EXPECT_EQ(cells.putRecorder(2, kYard, 4), 4);
  EXPECT_EQ(cells.source(1), camera("cam-1"));
  for (int ch = 0; ch < 4; ++ch)
    EXPECT_EQ(cells.source(2 + ch), channel(kYard, ch)) << "replaced what was there";
  EXPECT_EQ(cells.source(6), camera("cam-6"));
}

TEST(WallCells, ChannelCountsAndCellsOutOfRange) {
  struct Case {
    int cell;
    RecorderKey key;
    int channelCount;
    int placed;
  };
  const Case cases[] = {
      {0, kLobby, 32, 16}, // a recorder has 16 channels at most
      {0, kLobby, 0, 0},
      {0, kLobby, -3, 0},
      {-1, kLobby, 4, 0},
      {64, kLobby, 4, 0},
      {63, kLobby, 16, 1}, // the last cell takes one
      {0, {"", 554, "admin"}, 4, 0},
      {0, {"10.0.0.5", 0, "admin"}, 4, 0},
  };
  for (const Case &c : cases) {
    WallCells cells = cellsOf(8, 8);
    EXPECT_EQ(cells.putRecorder(c.cell, c.key, c.channelCount), c.placed)
        << c.cell << " " << c.channelCount;
    // Counts the cells really filled, so the number returned is checked against the wall itself.
    // The rows that expect 0 thereby show that nothing was written.
    int filled = 0;
    for (int cell = 0; cell < cells.count(); ++cell)
      filled += isEmpty(cells.source(cell)) ? 0 : 1;
    EXPECT_EQ(filled, c.placed);
  }
}

TEST(WallCells, SourcesThatCannotBeShownAreRefused) {
  // One character over the limit: the same text with 259 is accepted as an address further down.
  const QString longText(260, QChar('a'));
  const CellSource refused[] = {
      channel(kLobby, 16),
      channel(kLobby, -1),
      channel({"10.0.0.5", 0, "admin"}, 0),
      channel({"10.0.0.5", 65536, "admin"}, 0),
      channel({"  ", 554, "admin"}, 0),
      channel({longText, 554, "admin"}, 0),
      channel({"10.0.0.5", 554, longText}, 0),
      channel({"10.0.0.5\n", 554, "admin"}, 0),
      camera(""),
      camera(QString(kMaxCameraIdLength + 1, QChar('c'))),
      camera(QString("door") + QChar(0xD800)), // half a surrogate pair
  };
  for (const CellSource &source : refused) {
    WallCells cells = cellsOf(2, 2);
    // sourceProblem() gives the reason as text, or null for a usable source; put() must refuse
    // whatever it objects to.
    EXPECT_NE(sourceProblem(source), nullptr);
    EXPECT_FALSE(cells.put(0, source));
    EXPECT_TRUE(isEmpty(cells.source(0)));
  }
  WallCells cells = cellsOf(2, 2);
  // The largest values still accepted: 259 address characters, port 65535 and channel 15. An empty
  // login ID is allowed, unlike an empty address.
  EXPECT_TRUE(cells.put(3, channel({QString(259, QChar('a')), 65535, ""}, 15)));
  EXPECT_TRUE(cells.put(2, camera(QString(kMaxCameraIdLength, QChar('c')))));
  EXPECT_FALSE(cells.put(4, camera("door")));
  EXPECT_FALSE(cells.put(-1, camera("door")));
}

TEST(WallCells, SwapAndClear) {
  WallCells cells = cellsOf(2, 2);
  cells.put(0, channel(kLobby, 3));
  cells.put(3, camera("door"));
  EXPECT_TRUE(cells.swap(0, 3));
  EXPECT_EQ(cells.source(0), camera("door"));
  EXPECT_EQ(cells.source(3), channel(kLobby, 3));
  EXPECT_TRUE(cells.swap(1, 3)) << "with an empty cell";
  EXPECT_TRUE(isEmpty(cells.source(3)));
  EXPECT_EQ(cells.source(1), channel(kLobby, 3));
  // Swapping a cell with itself succeeds and must not lose its source.
  EXPECT_TRUE(cells.swap(1, 1));
  EXPECT_EQ(cells.source(1), channel(kLobby, 3));
  // One index is valid and the other is not: the call must fail before it touches the valid cell.
  EXPECT_FALSE(cells.swap(1, 4));
  EXPECT_FALSE(cells.swap(-1, 1));
  EXPECT_EQ(cells.source(1), channel(kLobby, 3));

  EXPECT_TRUE(cells.clear(1));
  EXPECT_TRUE(isEmpty(cells.source(1)));
  EXPECT_FALSE(cells.clear(4));
  EXPECT_EQ(cells.source(0), camera("door"));
}

TEST(WallCells, AFormChangeKeepsCellsByIndexAndReportsTheOnesThatNoLongerFit) {
  WallCells cells = cellsOf(4, 4);
  cells.putRecorder(0, kLobby, 12);
  cells.put(14, camera("door")); // 12, 13 and 15 stay empty

  // Cells 9 to 15 fall away. Of these, 9, 10, 11 and 14 showed something, and the returned change
  // lists them in cell order, with each source at the same position as its cell number.
  const LayoutChange smaller = cells.setLayout(*WallLayout::grid(3, 3));
  EXPECT_EQ(cells.count(), 9);
  EXPECT_EQ(cells.layout(), *WallLayout::grid(3, 3));
  for (int cell = 0; cell < 9; ++cell)
    EXPECT_EQ(cells.source(cell), channel(kLobby, cell));
  EXPECT_TRUE(smaller.lostAny());
  EXPECT_EQ(smaller.droppedCells, (std::vector<int>{9, 10, 11, 14})) << "empty cells are no loss";
  EXPECT_EQ(smaller.droppedSources,
            (std::vector<CellSource>{channel(kLobby, 9), channel(kLobby, 10), channel(kLobby, 11),
                                     camera("door")}));

  // Cell 9 held channel 9 before the wall shrank, yet it comes back empty: sources dropped by one
  // change are not restored by a later one.
  const LayoutChange ten = cells.setLayout(WallLayout::tenTile());
  EXPECT_FALSE(ten.lostAny());
  EXPECT_EQ(cells.count(), 10);
  EXPECT_EQ(cells.source(8), channel(kLobby, 8));
  EXPECT_TRUE(isEmpty(cells.source(9))) << "new cells come empty";

  const LayoutChange larger = cells.setLayout(*WallLayout::grid(8, 8));
  EXPECT_FALSE(larger.lostAny());
  EXPECT_EQ(cells.count(), 64);
  EXPECT_EQ(cells.source(0), channel(kLobby, 0));
  EXPECT_TRUE(isEmpty(cells.source(63)));
}

TEST(WallCells, TheShownSetHasEachRecorderChannelOnceAndNoCameras) {
  WallCells cells = cellsOf(3, 3);
  cells.put(0, channel(kYard, 2));
  cells.put(1, channel(kLobby, 5));
  cells.put(2, channel(kYard, 2)); // the same channel twice
  cells.put(3, camera("door"));
  cells.put(4, channel(kLobby, 0));
  cells.put(5, channel({"10.0.0.5", 555, "admin"}, 0)); // another port: another recorder

  const std::vector<RecorderChannel> shown = cells.shownChannels();
  // Sorted by recorder and then channel, not by cell: kYard is in cell 0 but comes last. Port 555
  // sorts after 554 at the same address.
  const std::vector<RecorderChannel> expected{
      {kLobby, 0}, {kLobby, 5}, {{"10.0.0.5", 555, "admin"}, 0}, {kYard, 2}};
  EXPECT_EQ(shown, expected);
  // Follows the same order and names each recorder once, though kLobby has two channels on the
  // wall.
  EXPECT_EQ(cells.recorders(),
            (std::vector<RecorderKey>{kLobby, {"10.0.0.5", 555, "admin"}, kYard}));
  EXPECT_TRUE(cellsOf(2, 2).shownChannels().empty());
}

TEST(WallCells, CellsOfRecordersMissingFromTheSiteListAreMarked) {
  WallCells cells = cellsOf(2, 3);
  cells.put(0, channel(kLobby, 0));
  cells.put(1, channel(kYard, 0));
  cells.put(2, camera("door"));
  cells.put(4, channel({"10.0.0.5", 554, "Admin"}, 1)); // IDs are compared as typed
  cells.put(5, channel(kYard, 3));

  // Cell 4 differs from kLobby only in the capital of its ID, so it is marked even when both
  // recorders are listed. Cell 3 is empty and is not marked.
  EXPECT_EQ(cells.cellsNotInSiteList({kLobby}), (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(cells.cellsNotInSiteList({kLobby, kYard}), (std::vector<int>{4}));
  EXPECT_EQ(cells.cellsNotInSiteList({}), (std::vector<int>{0, 1, 4, 5}))
      << "cameras are not in the site list and are never marked";
  EXPECT_STREQ(kNotInSiteList, "not in the site list");
}

} // namespace
} // namespace dvr::wall
