#pragma once

#include "wall/wall.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dvr::wall {

// The outcome of a change to the store: empty, or a text for the user saying why nothing changed.
struct StoreResult {
  QString error;
  bool ok() const { return error.isEmpty(); }
};

// The named walls, all kept in one file (wall_file_codec.h). Every change writes the whole file
// anew and replaces the old one in one step, so a crash or a full disk leaves the walls as they
// were; a change that could not be written is not made in memory either.
//
// A file that could not be read whole (it does not parse, is of a newer version, is too large or
// holds entries out of range) gives the walls it could read, with a log line for each problem. It
// is not written while only read. Before the first change overwrites it, it is copied to
// backupPath(), so that what this program could not read is not lost; without that copy the
// change is refused.
//
// Used on the UI thread only.
class WallStore {
public:
  // `filePath` is defaultPath() in the program.
  explicit WallStore(QString filePath);

  // "walls.json" in the application data folder (created when a wall is first saved).
  static QString defaultPath();

  const QString &filePath() const { return m_path; }
  QString backupPath() const { return m_path + QStringLiteral(".bak"); }

  // Reads the file, replacing what the store held. A missing file is no walls. Returns the
  // problems found, each also logged; empty when the file was read whole.
  QStringList load();

  // The walls in the order they were first saved.
  const std::vector<Wall> &walls() const { return m_walls; }
  QStringList names() const;
  bool contains(const QString &name) const { return find(name) >= 0; }
  std::optional<Wall> open(const QString &name) const;

  // Stores `wall` under its name, replacing the wall of that name or adding it.
  StoreResult save(const Wall &wall);
  // Stores `wall` under `name`, which no wall may have yet.
  StoreResult saveAs(const Wall &wall, const QString &name);
  StoreResult rename(const QString &from, const QString &to);
  StoreResult remove(const QString &name);

private:
  int find(const QString &name) const;
  // Why `wall` cannot be stored as it is (its name, its screen), or an empty text.
  static QString wallProblem(const Wall &wall);
  // Reads the file first when nothing has been read yet: a change made before would write the
  // file without the walls already in it.
  void loadOnce();
  // Writes `walls` as the file and, when that worked, takes them as the store's walls.
  StoreResult commit(std::vector<Wall> walls);
  // Copies the file as it is to backupPath(); an error text, or empty.
  QString keepOriginal() const;

  QString m_path;
  std::vector<Wall> m_walls;
  bool m_loaded = false;
  // The file holds something that load() left out: copy it aside before overwriting it.
  bool m_fileNotReadWhole = false;
};

} // namespace dvr::wall
