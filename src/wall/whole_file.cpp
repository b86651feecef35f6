#include "wall/whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace dvr::wall {
namespace {
constexpr qint64 kCopyChunk = qint64{64} * 1024;
} // namespace

QString writeWholeFile(const QString &path, const QByteArray &bytes) {
  // Unbuffered, so that a short write (a full disk) shows at the write and not in a flush that
  // commit() might pass.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return file.errorString();
  if (const qint64 written = file.write(bytes); written != bytes.size()) {
    QString why = file.error() != QFileDevice::NoError
                      ? file.errorString()
                      : QStringLiteral("only %1 of %2 bytes could be written (disk full?)")
                            .arg(std::max<qint64>(written, 0))
                            .arg(bytes.size());
    file.cancelWriting();
    return why;
  }
  if (!file.commit())
    return file.errorString();
  return {};
}

QString copyWholeFile(const QString &from, const QString &to) {
  QFile original(from);
  if (!original.exists())
    return {};
  if (!original.open(QIODevice::ReadOnly))
    return original.errorString();
  // In pieces: the file may be one that was too large to read.
  QSaveFile copy(to);
  if (!copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return copy.errorString();
  for (;;) {
    const QByteArray chunk = original.read(kCopyChunk);
    if (original.error() != QFileDevice::NoError) {
      copy.cancelWriting();
      return original.errorString();
    }
    if (chunk.isEmpty())
      break;
    if (copy.write(chunk) != chunk.size()) {
      const QString why = copy.errorString();
      copy.cancelWriting();
      return why.isEmpty() ? QStringLiteral("disk full?") : why;
    }
  }
  if (!copy.commit())
    return copy.errorString();
  return {};
}

std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes, QString &problem) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    problem = QStringLiteral("the file cannot be opened (%1); nothing read").arg(file.errorString());
    return std::nullopt;
  }
  const QByteArray bytes = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    problem = QStringLiteral("the file cannot be read (%1); nothing read").arg(file.errorString());
    return std::nullopt;
  }
  if (bytes.size() > maxBytes) {
    problem = QStringLiteral("the file is larger than %1 bytes; nothing read").arg(maxBytes);
    return std::nullopt;
  }
  return bytes;
}

} // namespace dvr::wall
