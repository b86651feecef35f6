#pragma once

#include "camera/camera_list.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dvr::camera {

// The outcome of a change to the list: empty, or a text for the user saying why nothing changed.
struct CameraStoreResult {
  QString error;
  bool ok() const { return error.isEmpty(); }
};

// The cameras, kept in one file (camera_list.h) beside the walls. Every change writes the whole
// file anew and replaces the old one in one step; a change that could not be written is not
// made in memory either. A file that could not be read whole gives the cameras it could read,
// with a log line for each problem, and is copied to backupPath() before the first change
// overwrites it (without that copy the change is refused). No password ever goes to the file:
// the caller keeps them in the keyring under the camera's id.
//
// Used on one thread (the UI thread in the program).
class CameraStore {
public:
  explicit CameraStore(QString filePath);

  // "cameras.json" in the application data folder, beside the walls.
  static QString defaultPath();

  const QString &filePath() const { return m_path; }
  QString backupPath() const { return m_path + QStringLiteral(".bak"); }

  // Reads the file, replacing what the store held. A missing file is no cameras. Returns the
  // problems found, each also logged; empty when the file was read whole.
  QStringList load();

  const std::vector<CameraEntry> &cameras() const { return m_cameras; }
  std::optional<CameraEntry> find(const QString &id) const;
  QStringList ids() const;

  // Adds a camera under a new id made from its name (entry.id is ignored); `madeId` gets it.
  CameraStoreResult add(CameraEntry entry, QString *madeId = nullptr);
  // Replaces the camera of entry.id.
  CameraStoreResult update(const CameraEntry &entry);
  CameraStoreResult remove(const QString &id);

private:
  int indexOf(const QString &id) const;
  void loadOnce();
  CameraStoreResult commit(std::vector<CameraEntry> cameras);

  QString m_path;
  std::vector<CameraEntry> m_cameras;
  bool m_loaded = false;
  bool m_fileNotReadWhole = false;
};

} // namespace dvr::camera
