#pragma once

// Files the program rewrites whole (the walls, the cameras): a new file renamed over the old one
// in one step, so that a crash or a full disk leaves the old one as it was.

#include <QByteArray>
#include <QString>

#include <optional>

namespace dvr::wall {

// Writes `bytes` as `path` in one step; the reason it could not, or an empty text.
QString writeWholeFile(const QString &path, const QByteArray &bytes);

// Reads the file at `path`, at most `maxBytes` of it (never more in memory, even if the file grows
// meanwhile). Nothing, with the reason in `problem`, when it cannot be opened or read or is larger
// than that. The caller tells a missing file apart first.
std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes, QString &problem);

// Copies the file `from`, whatever its size, to `to` in one step (nothing when `from` does not
// exist); the reason it could not, or an empty text.
QString copyWholeFile(const QString &from, const QString &to);

} // namespace dvr::wall
