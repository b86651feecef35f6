#pragma once

#include "connections/recorder_key.h"

#include <QString>

#include <variant>

namespace dvr::wall {

// A camera id is the cameras' own business; the wall only bounds it.
inline constexpr int kMaxCameraIdLength = 256;

// A recorder as a wall names it (never with its password).
using RecorderKey = dvr::RecorderKey;
using dvr::recorderKeyProblem;

// One channel (0..15) of a recorder: what a cell subscribes to.
struct RecorderChannel {
  RecorderKey recorder;
  int channel = 0;

  bool operator==(const RecorderChannel &) const = default;
  bool operator<(const RecorderChannel &other) const;
};

struct CameraSource {
  QString cameraId;
  bool operator==(const CameraSource &) const = default;
};

// What a cell shows: nothing, a recorder channel or a camera.
using CellSource = std::variant<std::monostate, RecorderChannel, CameraSource>;

inline bool isEmpty(const CellSource &source) {
  return std::holds_alternative<std::monostate>(source);
}

// The same for a whole source; an empty source has no problem.
const char *sourceProblem(const CellSource &source);

} // namespace dvr::wall
