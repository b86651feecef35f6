#pragma once

// Which wall dvr-cli wall runs: a wall file of its own, or a wall of the desktop client's named
// walls.

#include "wall/wall.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace dvr::cli {

struct WallSource {
  std::optional<wall::Wall> wall;
  std::string error;              // why there is none: the file or the name
  std::vector<std::string> notes; // what was left out of the file, and which wall was taken
};

// A target ending in ".json" is a walls file of its own, of which the first wall runs; any other
// target is the name of a wall in the walls file at `wallsPath`.
WallSource findWall(const std::string &target, const QString &wallsPath);

// The desktop client's walls file (not in dvr-cli's own data folder).
QString defaultWallsPath();
// The desktop client's cameras file, beside its walls file.
QString defaultCamerasPath();

} // namespace dvr::cli
