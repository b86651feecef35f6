#pragma once

#include <QString>

#include <variant>

namespace dvr::wall {

// A camera id is the cameras' own business; the wall only bounds it.
inline constexpr int kMaxCameraIdLength = 256;

// What identifies a recorder, as the site list and the live window's entry fields name it: its
// address, port and login ID. The password is not part of it and is never stored with a wall.
// Keys compare exactly as typed: the hub opens one connection per distinct key.
struct RecorderKey {
  QString address;
  int port = 0;
  QString id;

  bool operator==(const RecorderKey &other) const {
    return port == other.port && address == other.address && id == other.id;
  }
  bool operator<(const RecorderKey &other) const;
};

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

// Why a recorder key cannot be used (an empty address, a port outside 1..65535, an address or ID
// longer than a session takes), or nullptr when it can.
const char *recorderKeyProblem(const RecorderKey &key);

// The same for a whole source; an empty source has no problem.
const char *sourceProblem(const CellSource &source);

} // namespace dvr::wall
