/*
 * Turns the bytes of a walls file into Wall values and back, as JSON. decodeWalls() goes from the
 * whole to the parts: size, syntax and root object first, then readWall() for the entries, which
 * hands the cells to readCells() and readSource(). A fault costs the smallest part that holds it:
 * a bad cell entry is left out alone, a bad wall field drops that wall, and a file without a list
 * of walls yields none. The reasons are collected in problems. encodeWalls() writes the same keys
 * without checking the values.
 */
#include "wall/wall_file_codec.h"

#include "protocol/recorder_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace dvr::wall {
namespace {

// The file's keys, in one place for the reader and the writer.
constexpr char kVersion[] = "version";
constexpr char kWalls[] = "walls";
constexpr char kName[] = "name";
constexpr char kForm[] = "form";
constexpr char kScreen[] = "screen";
constexpr char kFullScreen[] = "fullScreen";
constexpr char kCells[] = "cells";
constexpr char kCell[] = "cell";
constexpr char kRecorder[] = "recorder";
constexpr char kAddress[] = "address";
constexpr char kPort[] = "port";
constexpr char kId[] = "id";
constexpr char kChannel[] = "channel";
constexpr char kCamera[] = "camera";

// A whole number from lo to hi; JSON has only doubles, so 2.5 or 1e10 is no such number.
std::optional<int> integer(const QJsonValue &value, int lo, int hi) {
  if (!value.isDouble())
    return std::nullopt;
  const double d = value.toDouble();
  // Written as a negation so that NaN, for which both comparisons are false, is refused too. The
  // range is tested before the cast because converting a double that an int cannot hold is
  // undefined.
  if (!(d >= lo && d <= hi) || d != std::trunc(d))
    return std::nullopt;
  return static_cast<int>(d);
}

// The source of one cell entry, or why there is none.
CellSource readSource(const QJsonObject &entry, const char *&problem) {
  const bool hasRecorder = entry.contains(kRecorder);
  const bool hasCamera = entry.contains(kCamera);
  // Equal flags mean both keys or none; exactly one must be there.
  if (hasRecorder == hasCamera) {
    problem = "neither a recorder nor a camera, or both";
    return {};
  }
  if (hasCamera) {
    const QJsonValue camera = entry.value(kCamera);
    if (!camera.isString()) {
      problem = "camera id not a text";
      return {};
    }
    return CameraSource{camera.toString()};
  }
  // Looking up a key in a value that is no object yields undefined, so these lookups may come
  // before the isObject() test below.
  const QJsonValue recorder = entry.value(kRecorder);
  const QJsonValue address = recorder[kAddress];
  const QJsonValue id = recorder[kId];
  const std::optional<int> port = integer(recorder[kPort], 1, 65535);
  const std::optional<int> channel = integer(entry.value(kChannel), 0, kMaxChannels - 1);
  // The ID may be missing but not of another type; a missing one becomes an empty string in the
  // key, which sourceProblem() judges later.
  if (!recorder.isObject() || !address.isString() || !(id.isString() || id.isUndefined())) {
    problem = "recorder without an address and ID";
    return {};
  }
  if (!port) {
    problem = "port out of range";
    return {};
  }
  if (!channel) {
    problem = "channel out of range";
    return {};
  }
  return RecorderChannel{{address.toString(), *port, id.toString()}, *channel};
}

// Reads the cells of a wall into `cells`; a bad entry is left out with a line in `problems`.
void readCells(const QJsonArray &entries, WallCells &cells, const QString &where,
               QStringList &problems) {
  // Holds only cells that were filled, so a bad entry for cell 3 does not block a good one further
  // on.
  std::set<int> seen;
  for (qsizetype k = 0; k < entries.size(); ++k) {
    const QJsonObject entry = entries[k].toObject();
    const std::optional<int> cell = integer(entry.value(kCell), 0, cells.count() - 1);
    const char *problem = nullptr;
    CellSource source;
    // The order matters: *cell may be read only once it is known to hold a number. The first
    // reason found is the one reported.
    if (!entries[k].isObject())
      problem = "not an object";
    else if (!cell)
      problem = "cell number out of range";
    else if (seen.count(*cell) != 0)
      problem = "a second entry for the same cell";
    else
      source = readSource(entry, problem);
    // Catches what readSource() lets through, such as a camera id that is too long; put() would
    // refuse it too, but without a reason.
    if (problem == nullptr)
      problem = sourceProblem(source);
    if (problem == nullptr && !isEmpty(source)) {
      seen.insert(*cell);
      cells.put(*cell, source);
      continue;
    }
    problems << QStringLiteral("%1: cell entry %2 left out: %3")
                    .arg(where)
                    .arg(k + 1)
                    .arg(QLatin1String(problem ? problem : "empty"));
  }
}

// One wall entry, or nothing with the reason in `problems`.
std::optional<Wall> readWall(const QJsonValue &value, qsizetype index,
                             const std::set<QString> &namesTaken, QStringList &problems) {
  QString where = QStringLiteral("wall %1").arg(index + 1);
  // Captures `where` by reference, so messages after the name check carry the wall's name as well
  // as its number.
  const auto leftOut = [&](const QString &why) {
    // Both texts go into one arg() call: chained calls would take a %1 or %2 inside the wall's
    // name for a placeholder.
    problems << QStringLiteral("%1 left out: %2").arg(where, why);
    return std::nullopt;
  };
  if (!value.isObject())
    return leftOut(QStringLiteral("not an object"));
  const QJsonObject object = value.toObject();

  Wall wall;
  if (!object.value(kName).isString())
    return leftOut(QStringLiteral("no name"));
  wall.name = object.value(kName).toString();
  if (const QString problem = wallNameProblem(wall.name); !problem.isEmpty())
    return leftOut(problem);
  where = QStringLiteral("wall %1 (\"%2\")").arg(index + 1).arg(wall.name);
  if (namesTaken.count(wall.name) != 0)
    return leftOut(QStringLiteral("an earlier wall has its name"));

  const std::optional<WallLayout> layout = WallLayout::fromName(object.value(kForm).toString());
  if (!layout)
    return leftOut(QStringLiteral("form out of range"));
  wall.cells = WallCells(*layout);

  // The screen and the full-screen flag may be absent, which leaves 0 and false; a value that is
  // present but wrong drops the wall.
  if (object.contains(kScreen)) {
    const std::optional<int> screen = integer(object.value(kScreen), 0, kMaxScreenIndex);
    if (!screen)
      return leftOut(QStringLiteral("screen out of range"));
    wall.screen = *screen;
  }
  if (object.contains(kFullScreen)) {
    if (!object.value(kFullScreen).isBool())
      return leftOut(QStringLiteral("full-screen flag not true or false"));
    wall.fullScreen = object.value(kFullScreen).toBool();
  }
  if (object.contains(kCells)) {
    const QJsonValue cells = object.value(kCells);
    if (!cells.isArray())
      return leftOut(QStringLiteral("cells not a list"));
    if (cells.toArray().size() > kMaxCells)
      return leftOut(QStringLiteral("more than %1 cells").arg(kMaxCells));
    readCells(cells.toArray(), wall.cells, where, problems);
  }
  return wall;
}

QJsonObject cellEntry(int cell, const CellSource &source) {
  QJsonObject entry{{kCell, cell}};
  if (const auto *channel = std::get_if<RecorderChannel>(&source)) {
    const RecorderKey &key = channel->recorder;
    entry.insert(kRecorder, QJsonObject{{kAddress, key.address}, {kPort, key.port}, {kId, key.id}});
    entry.insert(kChannel, channel->channel);
  } else if (const auto *camera = std::get_if<CameraSource>(&source)) {
    entry.insert(kCamera, camera->cameraId);
  }
  return entry;
}

} // namespace

DecodedWalls decodeWalls(const QByteArray &bytes) {
  DecodedWalls out;
  // Checked before parsing, so that an oversized file costs no parse.
  if (bytes.size() > kMaxWallsFileBytes) {
    out.problems
        << QStringLiteral("the file is larger than %1 bytes; nothing read").arg(kMaxWallsFileBytes);
    return out;
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    out.problems << QStringLiteral("the file does not parse (%1 at byte %2); nothing read")
                        .arg(error.errorString())
                        .arg(error.offset);
    return out;
  }
  if (!document.isObject()) {
    out.problems << QStringLiteral("the file is not an object; nothing read");
    return out;
  }
  const QJsonObject root = document.object();
  const QJsonValue version = root.value(kVersion);
  const std::optional<int> number = integer(version, 1, std::numeric_limits<int>::max());
  // Neither a missing nor a newer version stops the reading; a version of 0 or 1.5 counts as
  // missing.
  if (!number)
    out.problems << QStringLiteral("the file has no version; reading the walls it can");
  else if (*number > kWallsFileVersion)
    out.problems << QStringLiteral("the file is of version %1, newer than this program's %2; "
                                   "reading the walls it can")
                        .arg(*number)
                        .arg(kWallsFileVersion);
  if (!root.value(kWalls).isArray()) {
    out.problems << QStringLiteral("the file has no list of walls; nothing read");
    return out;
  }
  const QJsonArray walls = root.value(kWalls).toArray();
  std::set<QString> names;
  for (qsizetype i = 0; i < walls.size(); ++i) {
    // Counts walls accepted, not entries read: entries left out earlier use up none of the
    // kMaxWalls places.
    if (static_cast<int>(out.walls.size()) == kMaxWalls) {
      out.problems << QStringLiteral("walls after the %1th left out").arg(kMaxWalls);
      break;
    }
    if (std::optional<Wall> wall = readWall(walls[i], i, names, out.problems)) {
      // The name is copied before the wall is moved from, and only for an accepted wall, so a
      // rejected one does not reserve its name.
      names.insert(wall->name);
      out.walls.push_back(std::move(*wall));
    }
  }
  return out;
}

QByteArray encodeWalls(const std::vector<Wall> &walls) {
  QJsonArray list;
  for (const Wall &wall : walls) {
    QJsonArray cells;
    for (int cell = 0; cell < wall.cells.count(); ++cell) {
      // Empty cells are not written; each entry carries its own cell number, so the gaps survive a
      // round trip.
      if (!isEmpty(wall.cells.source(cell)))
        cells.append(cellEntry(cell, wall.cells.source(cell)));
    }
    list.append(QJsonObject{{kName, wall.name},
                            {kForm, wall.cells.layout().name()},
                            {kScreen, wall.screen},
                            {kFullScreen, wall.fullScreen},
                            {kCells, cells}});
  }
  const QJsonObject root{{kVersion, kWallsFileVersion}, {kWalls, list}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace dvr::wall
