#pragma once

// Walls the wall suite stores and reads back.

#include "wall/wall.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace dvr::wall::test {

inline const RecorderKey kLobby{"10.0.0.5", 554, "admin"};
inline const RecorderKey kYard{"yard.example.net", 8000, "guard"};

// A 3 x 3 wall with a recorder's four channels and a camera, full screen on the second screen.
inline Wall lobbyWall() {
  Wall wall;
  wall.name = "Lobby";
  wall.cells = WallCells(*WallLayout::grid(3, 3));
  wall.cells.putRecorder(0, kLobby, 4);
  wall.cells.put(8, CameraSource{"door-2"});
  wall.screen = 1;
  wall.fullScreen = true;
  return wall;
}

// The 10-tile form with channels in the large cells and a name outside ASCII.
inline Wall yardWall() {
  Wall wall;
  wall.name = QString::fromUtf8("Hof \xe2\x80\x93 Nord \xf0\x9f\x8f\xa0");
  wall.cells = WallCells(WallLayout::tenTile());
  wall.cells.putRecorder(8, kYard, 16);
  wall.cells.put(0, RecorderChannel{kLobby, 15});
  return wall;
}

inline Wall emptyWall(const QString &name) {
  Wall wall;
  wall.name = name;
  wall.cells = WallCells(*WallLayout::grid(8, 8));
  return wall;
}

inline QByteArray readAll(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

inline bool writeAll(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace dvr::wall::test
