#pragma once

#include "wall/wall_cells.h"

#include <QString>

namespace dvr::wall {

inline constexpr int kMaxWalls = 100;
inline constexpr int kMaxWallNameLength = 64; // characters
inline constexpr int kMaxScreenIndex = 63;

// A named wall: its form and cells, and where it was shown, so that it comes back on the same
// screen, full screen or not.
struct Wall {
  QString name;
  WallCells cells;
  int screen = 0;
  bool fullScreen = false;

  bool operator==(const Wall &) const = default;
};

// Why `name` cannot name a wall (a text for the user), or an empty string when it can: 1 to 64
// printable characters, not beginning or ending with a space (which would make two walls look
// alike in a list).
QString wallNameProblem(const QString &name);

} // namespace dvr::wall
