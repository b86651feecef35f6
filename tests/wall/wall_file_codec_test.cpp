/*
 * Checks how walls are written to JSON and read back. encodeWalls() turns a list of walls into a
 * file, and decodeWalls() returns the walls it could read along with a list of problem texts. One
 * round trip covers sound data; the other tests write the JSON by hand, so that it can hold values
 * the encoder is not asked to write here. Problems name a wall by its position counted from 1, and
 * by its name where one could be read.
 */
#include "wall/wall_file_codec.h"

#include "wall_test_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace dvr::wall {
namespace {

using test::lobbyWall;
using test::yardWall;

// Puts the wall list in unchecked, so a test can pass entries of the wrong type and still have a
// sound file around them.
QByteArray fileOf(const char *wallsJson) {
  return QByteArray("{\"version\": 1, \"walls\": ") + wallsJson + "}";
}

TEST(WallFileCodec, WritesTheFormTheScreenAndOnlyTheCellsThatShowSomething) {
  const QJsonObject root = QJsonDocument::fromJson(encodeWalls({lobbyWall()})).object();
  EXPECT_EQ(root.value("version").toInt(), 1);
  const QJsonObject wall = root.value("walls").toArray().at(0).toObject();
  EXPECT_EQ(wall.value("name").toString(), "Lobby");
  EXPECT_EQ(wall.value("form").toString(), "3x3");
  EXPECT_EQ(wall.value("screen").toInt(), 1);
  EXPECT_TRUE(wall.value("fullScreen").toBool());
  const QJsonArray cells = wall.value("cells").toArray();
  // Stops the test on a wrong size, since the lines below read entries 0 and 4.
  ASSERT_EQ(cells.size(), 5); // four channels and the camera; four cells are empty
  const QJsonObject first = cells.at(0).toObject();
  EXPECT_EQ(first.value("cell").toInt(), 0);
  EXPECT_EQ(first.value("channel").toInt(), 0);
  // Comparing the whole object also catches a key too many, which looking up single values would
  // miss.
  EXPECT_EQ(first.value("recorder").toObject(),
            (QJsonObject{{"address", "10.0.0.5"}, {"port", 554}, {"id", "admin"}}));
  EXPECT_EQ(cells.at(4).toObject(), (QJsonObject{{"cell", 8}, {"camera", "door-2"}}));

  // Two walls, so that the round trip also shows that their order is kept.
  const DecodedWalls decoded = decodeWalls(encodeWalls({lobbyWall(), yardWall()}));
  EXPECT_TRUE(decoded.problems.isEmpty());
  EXPECT_EQ(decoded.walls, (std::vector<Wall>{lobbyWall(), yardWall()}));
}

// Each entry is read on its own: a bad cell empties that cell, a bad wall leaves that wall out.
TEST(WallFileCodec, EntriesOutOfRangeAreLeftOutWithTheirReason) {
  const char *recorder = R"("recorder": {"address": "10.0.0.5", "port": 554, "id": "admin"})";
  struct Case {
    QByteArray cells; // the cells of a 3 x 3 wall named "A"
    const char *reason;
  };
  // Adds a sound entry for cell 1 after the one under test, to show that reading goes on past a
  // bad entry.
  const auto cellsWith = [&](const QByteArray &entry) {
    return "[" + entry + R"(, {"cell": 1, "camera": "good"}])";
  };
  const QByteArray withRecorder = QByteArray(recorder);
  // Numbers are not coerced: 0.5 and "0" are refused as cell numbers, not read as 0. A camera ID
  // of the wrong type and an empty one have separate reasons, and so do a missing recorder address
  // and an empty one.
  const Case cellCases[] = {
      {cellsWith(R"({"cell": 9, "camera": "x"})"), "cell number out of range"},
      {cellsWith(R"({"cell": -1, "camera": "x"})"), "cell number out of range"},
      {cellsWith(R"({"cell": 0.5, "camera": "x"})"), "cell number out of range"},
      {cellsWith(R"({"cell": "0", "camera": "x"})"), "cell number out of range"},
      {cellsWith(R"({"camera": "x"})"), "cell number out of range"},
      {cellsWith(R"({"cell": 0})"), "neither a recorder nor a camera"},
      {cellsWith(R"({"cell": 0, "camera": "x", )" + withRecorder + R"(, "channel": 0})"),
       "neither a recorder nor a camera, or both"},
      {cellsWith(R"({"cell": 0, "camera": 5})"), "camera id not a text"},
      {cellsWith(R"({"cell": 0, "camera": ""})"), "no camera id"},
      {cellsWith(R"({"cell": 0, )" + withRecorder + R"(, "channel": 16})"), "channel out of range"},
      {cellsWith(R"({"cell": 0, )" + withRecorder + "}"), "channel out of range"},
      {cellsWith(R"({"cell": 0, "recorder": {"address": "h", "port": 70000}, "channel": 0})"),
       "port out of range"},
      {cellsWith(R"({"cell": 0, "recorder": {"address": "h", "port": 80.5}, "channel": 0})"),
       "port out of range"},
      {cellsWith(R"({"cell": 0, "recorder": {"address": 7, "port": 80}, "channel": 0})"),
       "recorder without an address"},
      {cellsWith(R"({"cell": 0, "recorder": "10.0.0.5", "channel": 0})"),
       "recorder without an address"},
      {cellsWith(R"({"cell": 0, "recorder": {"address": "", "port": 80}, "channel": 0})"),
       "no recorder address"},
      {cellsWith("3"), "not an object"},
      {R"([{"cell": 1, "camera": "good"}, {"cell": 1, "camera": "again"}])",
       "a second entry for the same cell"},
  };
  for (const Case &c : cellCases) {
    SCOPED_TRACE(c.cells.toStdString());
    const DecodedWalls decoded =
        decodeWalls(fileOf(R"([{"name": "A", "form": "3x3", "cells": )" + c.cells + "}]"));
    ASSERT_EQ(decoded.walls.size(), 1u) << "the wall is kept";
    const WallCells &cells = decoded.walls[0].cells;
    // Holds for the duplicate case as well: the first entry for cell 1 stays and "again" is
    // dropped.
    EXPECT_EQ(cells.source(1), (CellSource{CameraSource{"good"}}));
    EXPECT_TRUE(isEmpty(cells.source(0)));
    // Exactly one problem per bad entry; the assertion also guards the reads of problems[0] that
    // follow.
    ASSERT_EQ(decoded.problems.size(), 1) << decoded.problems.join("\n").toStdString();
    EXPECT_TRUE(decoded.problems[0].startsWith("wall 1 (\"A\"): cell entry "));
    EXPECT_TRUE(decoded.problems[0].contains(c.reason)) << decoded.problems[0].toStdString();
  }

  struct WallCase {
    const char *wall;
    const char *reason;
  };
  // Each of these stands second in the file, hence "wall 2" in the reasons. The name Z is refused
  // because the first wall has it already.
  const WallCase wallCases[] = {
      {R"({"form": "1x1"})", "wall 2 left out: no name"},
      {R"({"name": "", "form": "1x1"})", "wall 2 left out: A wall needs a name."},
      {R"({"name": "B", "form": "9x9"})", "wall 2 (\"B\") left out: form out of range"},
      {R"({"name": "B"})", "form out of range"},
      {R"({"name": "B", "form": "1x1", "screen": 64})", "screen out of range"},
      {R"({"name": "B", "form": "1x1", "screen": "1"})", "screen out of range"},
      {R"({"name": "B", "form": "1x1", "fullScreen": "yes"})", "full-screen flag"},
      {R"({"name": "B", "form": "1x1", "cells": {}})", "cells not a list"},
      {R"({"name": "Z", "form": "1x1"})", "wall 2 (\"Z\") left out: an earlier wall has its name"},
      {R"("B")", "wall 2 left out: not an object"},
  };
  // The bad wall sits between two sound ones: Z shows that earlier walls are kept, and Y that
  // reading goes on afterwards. Y's form "10" is the ten-tile one.
  for (const WallCase &c : wallCases) {
    SCOPED_TRACE(c.wall);
    const DecodedWalls decoded =
        decodeWalls(fileOf(QByteArray(R"([{"name": "Z", "form": "2x2"}, )") + c.wall +
                           R"(, {"name": "Y", "form": "10"}])"));
    ASSERT_EQ(decoded.walls.size(), 2u);
    EXPECT_EQ(decoded.walls[0].name, "Z");
    EXPECT_EQ(decoded.walls[1].name, "Y");
    ASSERT_EQ(decoded.problems.size(), 1) << decoded.problems.join("\n").toStdString();
    EXPECT_TRUE(decoded.problems[0].contains(c.reason)) << decoded.problems[0].toStdString();
  }
}

TEST(WallFileCodec, AWallWithMoreCellEntriesThanAnyFormHasIsLeftOut) {
  QJsonArray cells;
  // The <= makes one entry more than the largest form has cells. i % 64 keeps each cell number in
  // range, so only the last entry repeats a cell, number 0.
  for (int i = 0; i <= kMaxCells; ++i)
    cells.append(QJsonObject{{"cell", i % 64}, {"camera", "x"}});
  const QJsonObject wall{{"name", "A"}, {"form", "8x8"}, {"cells", cells}};
  const DecodedWalls decoded =
      decodeWalls(QJsonDocument(QJsonObject{{"version", 1}, {"walls", QJsonArray{wall}}}).toJson());
  EXPECT_TRUE(decoded.walls.empty());
  // The count is the sole problem reported and costs the whole wall. Judged entry by entry, the
  // wall would be kept and the repeated cell 0 reported.
  EXPECT_EQ(decoded.problems, QStringList{"wall 1 (\"A\") left out: more than 64 cells"});
}

TEST(WallFileCodec, MissingScreenAndFlagsTakeTheirDefaults) {
  const DecodedWalls decoded = decodeWalls(fileOf(R"([{"name": "A", "form": "1x2"}])"));
  ASSERT_EQ(decoded.walls.size(), 1u);
  // A missing key is no problem, whereas one of the wrong type, such as a screen given as text,
  // leaves the wall out.
  EXPECT_TRUE(decoded.problems.isEmpty());
  EXPECT_EQ(decoded.walls[0].screen, 0);
  EXPECT_FALSE(decoded.walls[0].fullScreen);
  EXPECT_EQ(decoded.walls[0].cells.count(), 2);
  // An ID may be left out: a recorder without a login ID.
  const DecodedWalls noId = decodeWalls(fileOf(
      R"([{"name": "A", "form": "1x1", "cells": [{"cell": 0, "recorder": {"address": "h", "port": 80}, "channel": 2}]}])"));
  ASSERT_EQ(noId.walls.size(), 1u);
  // The missing ID reads as an empty one, which is a valid part of a recorder's key; the address
  // has no such default.
  EXPECT_EQ(noId.walls[0].cells.source(0), (CellSource{RecorderChannel{{"h", 80, ""}, 2}}));
}

} // namespace
} // namespace dvr::wall
