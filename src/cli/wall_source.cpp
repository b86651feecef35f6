#include "cli/wall_source.h"

#include "camera/camera_store.h"
#include "wall/wall_file_codec.h"
#include "wall/wall_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace dvr::cli {
namespace {

// The walls of a file; an empty list with `error` set when it cannot be read at all.
std::vector<wall::Wall> readWalls(const QString &path, WallSource &out) {
  const std::string shown = path.toStdString();
  QFile file(path);
  const QFileInfo info(path);
  if (!info.isFile()) {
    out.error = shown + (info.exists() ? ": not a file" : ": no such file");
    return {};
  }
  if (file.size() > wall::kMaxWallsFileBytes) {
    out.error = shown + ": larger than a walls file can be";
    return {};
  }
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = shown + ": " + file.errorString().toStdString();
    return {};
  }
  // Read one byte past the limit, so that a file that grew since its size was read is refused
  // rather than cut.
  const QByteArray bytes = file.read(wall::kMaxWallsFileBytes + 1);
  if (bytes.size() > wall::kMaxWallsFileBytes) {
    out.error = shown + ": larger than a walls file can be";
    return {};
  }
  wall::DecodedWalls decoded = wall::decodeWalls(bytes);
  for (const QString &problem : decoded.problems)
    out.notes.push_back(shown + ": " + problem.toStdString());
  if (decoded.walls.empty()) {
    out.error =
        shown + ": holds no wall" +
        (decoded.problems.isEmpty() ? "" : " (" + decoded.problems.front().toStdString() + ")");
  }
  return std::move(decoded.walls);
}

} // namespace

WallSource findWall(const std::string &target, const QString &wallsPath) {
  WallSource out;
  const QString text = QString::fromStdString(target);
  if (text.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
    std::vector<wall::Wall> walls = readWalls(text, out);
    if (walls.empty())
      return out;
    if (walls.size() > 1) {
      out.notes.push_back(target + " holds " + std::to_string(walls.size()) +
                          " walls; running the first, \"" + walls.front().name.toStdString() +
                          "\" (--walls " + target + " NAME runs another)");
    }
    out.wall = std::move(walls.front());
    return out;
  }
  std::vector<wall::Wall> walls = readWalls(wallsPath, out);
  if (!out.error.empty())
    return out;
  for (wall::Wall &w : walls) {
    if (w.name == text) {
      out.wall = std::move(w);
      return out;
    }
  }
  out.error = "no wall named \"" + target + "\" in " + wallsPath.toStdString();
  return out;
}

QString defaultWallsPath() {
  // The walls are the desktop client's: look in its data folder, not in one named after dvr-cli.
  const QString own = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("dvr-client"));
  const QString path = wall::WallStore::defaultPath();
  QCoreApplication::setApplicationName(own);
  return path;
}

} // namespace dvr::cli

namespace dvr::cli {

QString defaultCamerasPath() {
  const QString own = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("dvr-client"));
  const QString path = camera::CameraStore::defaultPath();
  QCoreApplication::setApplicationName(own);
  return path;
}

} // namespace dvr::cli
