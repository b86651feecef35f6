#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

class QSettings;

namespace dvr {

// A snapshot's proposed file name: the channel as labelled and the local date and time, e.g.
// "CH-06_2026-12-15_23-55-17.png" (no characters that some file systems refuse).
QString snapshotFileName(int channel, const QDateTime &when);

// Writes `picture` as PNG to `path` (".png" added when the name has no suffix), all or nothing:
// a failed write leaves no partial file behind. On failure `error` says why. The path written.
QString writeSnapshot(const QImage &picture, const QString &path, QString &error);

// The folder snapshots were last saved to (the user's pictures folder before any), and the way
// to remember a new one.
QString rememberedSnapshotFolder(QSettings &settings);
void rememberSnapshotFolder(QSettings &settings, const QString &folder);

} // namespace dvr
