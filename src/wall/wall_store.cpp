#include "wall/wall_store.h"

#include "protocol/dvr_log.h"
#include "wall/wall_file_codec.h"
#include "wall/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace dvr::wall {
namespace {

QString quoted(const QString &name) { return QStringLiteral("\"%1\"").arg(name); }

StoreResult refused(const QString &why) {
  // A name the user typed may carry a line break; the log keeps one line per event.
  QString line = why;
  for (QChar &c : line) {
    if (c.category() == QChar::Other_Control)
      c = QLatin1Char('?');
  }
  dvr_log("walls: %s", qPrintable(line));
  return {why};
}

QString noSuchWall(const QString &name) {
  return QStringLiteral("There is no wall named %1.").arg(quoted(name));
}

QString nameTaken(const QString &name) {
  return QStringLiteral("A wall named %1 already exists.").arg(quoted(name));
}

QString tooManyWalls() {
  return QStringLiteral("At most %1 walls can be saved; delete one first.").arg(kMaxWalls);
}

} // namespace

WallStore::WallStore(QString filePath) : m_path(std::move(filePath)) {}

QString WallStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/walls.json");
}

QStringList WallStore::load() {
  m_loaded = true;
  m_walls.clear();
  QStringList problems;
  if (!QFile::exists(m_path)) {
    m_fileNotReadWhole = false;
    return problems;
  }
  QString problem;
  if (const std::optional<QByteArray> bytes =
          readWholeFile(m_path, kMaxWallsFileBytes, problem)) {
    DecodedWalls decoded = decodeWalls(*bytes);
    m_walls = std::move(decoded.walls);
    problems = std::move(decoded.problems);
  } else {
    problems << problem;
  }
  m_fileNotReadWhole = !problems.isEmpty();
  for (const QString &problem : problems)
    dvr_log("walls file %s: %s", qPrintable(m_path), qPrintable(problem));
  if (m_fileNotReadWhole)
    dvr_log("walls file %s: %d wall(s) read; the file is kept as it is until a wall is saved",
            qPrintable(m_path), static_cast<int>(m_walls.size()));
  return problems;
}

void WallStore::loadOnce() {
  if (!m_loaded)
    load();
}

QStringList WallStore::names() const {
  QStringList out;
  for (const Wall &wall : m_walls)
    out << wall.name;
  return out;
}

int WallStore::find(const QString &name) const {
  for (size_t i = 0; i < m_walls.size(); ++i) {
    if (m_walls[i].name == name)
      return static_cast<int>(i);
  }
  return -1;
}

std::optional<Wall> WallStore::open(const QString &name) const {
  const int i = find(name);
  if (i < 0)
    return std::nullopt;
  return m_walls[static_cast<size_t>(i)];
}

QString WallStore::wallProblem(const Wall &wall) {
  if (QString problem = wallNameProblem(wall.name); !problem.isEmpty())
    return problem;
  if (wall.screen < 0 || wall.screen > kMaxScreenIndex)
    return QStringLiteral("The screen number %1 is out of range (0 to %2).")
        .arg(wall.screen)
        .arg(kMaxScreenIndex);
  return {};
}

StoreResult WallStore::save(const Wall &wall) {
  loadOnce();
  if (QString problem = wallProblem(wall); !problem.isEmpty())
    return refused(problem);
  std::vector<Wall> walls = m_walls;
  if (const int i = find(wall.name); i >= 0) {
    walls[static_cast<size_t>(i)] = wall;
  } else {
    if (static_cast<int>(walls.size()) >= kMaxWalls)
      return refused(tooManyWalls());
    walls.push_back(wall);
  }
  return commit(std::move(walls));
}

StoreResult WallStore::saveAs(const Wall &wall, const QString &name) {
  loadOnce();
  Wall named = wall;
  named.name = name;
  if (QString problem = wallProblem(named); !problem.isEmpty())
    return refused(problem);
  if (contains(name))
    return refused(nameTaken(name));
  if (static_cast<int>(m_walls.size()) >= kMaxWalls)
    return refused(tooManyWalls());
  std::vector<Wall> walls = m_walls;
  walls.push_back(std::move(named));
  return commit(std::move(walls));
}

StoreResult WallStore::rename(const QString &from, const QString &to) {
  loadOnce();
  const int i = find(from);
  if (i < 0)
    return refused(noSuchWall(from));
  if (QString problem = wallNameProblem(to); !problem.isEmpty())
    return refused(problem);
  if (to == from)
    return {};
  if (contains(to))
    return refused(nameTaken(to));
  std::vector<Wall> walls = m_walls;
  walls[static_cast<size_t>(i)].name = to;
  return commit(std::move(walls));
}

StoreResult WallStore::remove(const QString &name) {
  loadOnce();
  const int i = find(name);
  if (i < 0)
    return refused(noSuchWall(name));
  std::vector<Wall> walls = m_walls;
  walls.erase(walls.begin() + i);
  return commit(std::move(walls));
}

StoreResult WallStore::commit(std::vector<Wall> walls) {
  const QByteArray bytes = encodeWalls(walls);
  if (bytes.size() > kMaxWallsFileBytes)
    return refused(QStringLiteral("The walls would make a file larger than %1 MiB; nothing was "
                                  "saved. Delete a wall or empty some cells first.")
                       .arg(kMaxWallsFileBytes / (qint64{1024} * 1024)));
  const QString folder = QFileInfo(m_path).absolutePath();
  if (!QDir().mkpath(folder))
    return refused(
        QStringLiteral("The walls could not be saved: the folder %1 cannot be made.").arg(folder));
  if (m_fileNotReadWhole) {
    if (const QString why = keepOriginal(); !why.isEmpty())
      return refused(QStringLiteral("The walls file could not be read whole and could not be "
                                    "kept as %1 (%2); nothing was saved, so that none of it is "
                                    "lost.")
                         .arg(backupPath(), why));
    dvr_log("walls file %s kept as %s before it is overwritten", qPrintable(m_path),
            qPrintable(backupPath()));
  }
  if (const QString why = writeWholeFile(m_path, bytes); !why.isEmpty())
    return refused(QStringLiteral("The walls could not be saved: %1").arg(why));
  m_walls = std::move(walls);
  m_fileNotReadWhole = false;
  dvr_log("walls saved: %d wall(s)", static_cast<int>(m_walls.size()));
  return {};
}

QString WallStore::keepOriginal() const { return copyWholeFile(m_path, backupPath()); }

} // namespace dvr::wall
