#pragma once

// The walls file: every named wall in one JSON document,
//
//   {"version": 1,
//    "walls": [{"name": "Lobby", "form": "3x3", "screen": 1, "fullScreen": true,
//               "cells": [{"cell": 0, "recorder": {"address": "10.0.0.5", "port": 554,
//                                                  "id": "admin"}, "channel": 0},
//                         {"cell": 4, "camera": "door-2"}]}]}
//
// with the channel as its index (0..15) and only the cells that show something. There is no
// password in it. Pure functions: no files.

#include "wall/wall.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace dvr::wall {

inline constexpr int kWallsFileVersion = 1;
// Room for 100 full walls of 64 cells with long addresses; anything larger is not ours.
inline constexpr qint64 kMaxWallsFileBytes = qint64{4} * 1024 * 1024;

struct DecodedWalls {
  std::vector<Wall> walls; // the good ones, in file order
  // One line for each thing left out or not understood: a file that does not parse, a newer or
  // missing version, a wall or cell out of range. Empty when the file was read whole.
  QStringList problems;
};

// Reads a walls file, keeping every good wall. A wall whose name, form, screen or cell list is
// bad, or whose name an earlier wall has, is left out; a bad cell is left empty and its wall
// kept. A file of a newer version is read for what this version knows. At most kMaxWalls walls.
DecodedWalls decodeWalls(const QByteArray &bytes);

// The file for `walls`, version kWallsFileVersion. The caller keeps within the limits.
QByteArray encodeWalls(const std::vector<Wall> &walls);

} // namespace dvr::wall
