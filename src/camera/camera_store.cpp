#include "camera/camera_store.h"

#include "protocol/dvr_log.h"
#include "wall/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace dvr::camera {
namespace {

CameraStoreResult refused(const QString &why) {
  QString line = why;
  for (QChar &c : line) {
    if (c.category() == QChar::Other_Control)
      c = QLatin1Char('?');
  }
  dvr_log("cameras: %s", qPrintable(line));
  return {why};
}

} // namespace

CameraStore::CameraStore(QString filePath) : m_path(std::move(filePath)) {}

QString CameraStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/cameras.json");
}

QStringList CameraStore::load() {
  m_loaded = true;
  m_cameras.clear();
  QStringList problems;
  if (!QFile::exists(m_path)) {
    m_fileNotReadWhole = false;
    return problems;
  }
  QString problem;
  if (const std::optional<QByteArray> bytes =
          wall::readWholeFile(m_path, kMaxCamerasFileBytes, problem)) {
    DecodedCameras decoded = decodeCameras(*bytes);
    m_cameras = std::move(decoded.cameras);
    problems = std::move(decoded.problems);
  } else {
    problems << problem;
  }
  m_fileNotReadWhole = !problems.isEmpty();
  for (const QString &problem : problems)
    dvr_log("cameras file %s: %s", qPrintable(m_path), qPrintable(problem));
  return problems;
}

void CameraStore::loadOnce() {
  if (!m_loaded)
    load();
}

int CameraStore::indexOf(const QString &id) const {
  for (size_t i = 0; i < m_cameras.size(); ++i) {
    if (m_cameras[i].id == id)
      return static_cast<int>(i);
  }
  return -1;
}

std::optional<CameraEntry> CameraStore::find(const QString &id) const {
  const int i = indexOf(id);
  if (i < 0)
    return std::nullopt;
  return m_cameras[static_cast<size_t>(i)];
}

QStringList CameraStore::ids() const {
  QStringList out;
  for (const CameraEntry &c : m_cameras)
    out << c.id;
  return out;
}

CameraStoreResult CameraStore::add(CameraEntry entry, QString *madeId) {
  loadOnce();
  if (static_cast<int>(m_cameras.size()) >= kMaxCameras)
    return refused(
        QStringLiteral("At most %1 cameras can be kept; remove one first.").arg(kMaxCameras));
  entry.id = newCameraId(entry.name, ids());
  if (const QString problem = cameraEntryProblem(entry); !problem.isEmpty())
    return refused(problem);
  std::vector<CameraEntry> cameras = m_cameras;
  cameras.push_back(entry);
  CameraStoreResult result = commit(std::move(cameras));
  if (result.ok() && madeId != nullptr)
    *madeId = entry.id;
  return result;
}

CameraStoreResult CameraStore::update(const CameraEntry &entry) {
  loadOnce();
  const int i = indexOf(entry.id);
  if (i < 0)
    return refused(QStringLiteral("There is no camera \"%1\".").arg(entry.id));
  if (const QString problem = cameraEntryProblem(entry); !problem.isEmpty())
    return refused(problem);
  std::vector<CameraEntry> cameras = m_cameras;
  cameras[static_cast<size_t>(i)] = entry;
  return commit(std::move(cameras));
}

CameraStoreResult CameraStore::remove(const QString &id) {
  loadOnce();
  const int i = indexOf(id);
  if (i < 0)
    return refused(QStringLiteral("There is no camera \"%1\".").arg(id));
  std::vector<CameraEntry> cameras = m_cameras;
  cameras.erase(cameras.begin() + i);
  return commit(std::move(cameras));
}

CameraStoreResult CameraStore::commit(std::vector<CameraEntry> cameras) {
  const QByteArray bytes = encodeCameras(cameras);
  if (bytes.size() > kMaxCamerasFileBytes)
    return refused(QStringLiteral("The cameras would make a file larger than %1 bytes; nothing "
                                  "was saved.")
                       .arg(kMaxCamerasFileBytes));
  const QString folder = QFileInfo(m_path).absolutePath();
  if (!QDir().mkpath(folder))
    return refused(QStringLiteral("The cameras could not be saved: the folder %1 cannot be made.")
                       .arg(folder));
  if (m_fileNotReadWhole) {
    if (const QString why = wall::copyWholeFile(m_path, backupPath()); !why.isEmpty())
      return refused(QStringLiteral("The cameras file could not be read whole and could not be "
                                    "kept as %1 (%2); nothing was saved, so that none of it is "
                                    "lost.")
                         .arg(backupPath(), why));
    dvr_log("cameras file %s kept as %s before it is overwritten", qPrintable(m_path),
            qPrintable(backupPath()));
  }
  if (const QString why = wall::writeWholeFile(m_path, bytes); !why.isEmpty())
    return refused(QStringLiteral("The cameras could not be saved: %1").arg(why));
  m_cameras = std::move(cameras);
  m_fileNotReadWhole = false;
  dvr_log("cameras saved: %d camera(s)", static_cast<int>(m_cameras.size()));
  return {};
}

} // namespace dvr::camera
