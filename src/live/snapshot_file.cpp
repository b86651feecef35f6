/*
 * Names snapshot pictures, writes them as PNG and keeps their folder in the settings. An empty
 * result of writeSnapshot means failure. Writing does not remember the folder; the caller does
 * that separately.
 */
#include "live/snapshot_file.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace dvr {

namespace {

constexpr char kFolderKey[] = "snapshots/folder";

} // namespace

QString snapshotFileName(int channel, const QDateTime &when) {
  return QStringLiteral("CH-%1_%2.png")
      .arg(channel + 1, 2, 10, QLatin1Char('0'))
      .arg(when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

QString writeSnapshot(const QImage &picture, const QString &path, QString &error) {
  if (picture.isNull()) {
    error = QStringLiteral("no picture");
    return {};
  }
  QString target = path;
  if (QFileInfo(target).suffix().isEmpty()) {
    target += QStringLiteral(".png");
  }
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so an existing
  // snapshot survives a failed write.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return {};
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(picture)) {
    error = writer.errorString();
    file.cancelWriting();
    return {};
  }
  if (!file.commit()) {
    error = file.errorString();
    return {};
  }
  return target;
}

QString rememberedSnapshotFolder(QSettings &settings) {
  const QString folder = settings.value(kFolderKey).toString();
  // A remembered folder that no longer exists is passed over but stays in the settings, so it is
  // used again once it is back.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    return folder;
  }
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return pictures.isEmpty() ? QDir::homePath() : pictures;
}

void rememberSnapshotFolder(QSettings &settings, const QString &folder) {
  settings.setValue(kFolderKey, folder);
}

} // namespace dvr
