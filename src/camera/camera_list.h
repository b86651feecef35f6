#pragma once

// The cameras file: every standard camera the program knows, in one JSON document,
//
//   {"version": 1,
//    "cameras": [{"id": "door-2", "name": "Door 2", "url": "rtsp://10.0.0.9:554/stream1",
//                 "user": "viewer", "transport": "tcp"}]}
//
// The id is what a wall's cell names; it never changes once given. There is no password in it:
// passwords live in the keyring under the camera's id. Pure functions: no files.

#include "camera/camera_source.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace dvr::camera {

inline constexpr int kCamerasFileVersion = 1;
inline constexpr int kMaxCameras = 256;
inline constexpr int kMaxCameraIdChars = 64;
inline constexpr int kMaxCameraNameChars = 64;
inline constexpr int kMaxCameraUrlChars = 1000;
inline constexpr int kMaxCameraUserChars = 100;
// Room for every camera with the longest fields; anything larger is not ours.
inline constexpr qint64 kMaxCamerasFileBytes = qint64{1024} * 1024;

// A camera as the list keeps it (its password apart, in the keyring).
struct CameraEntry {
  QString id;
  QString name;
  QString url; // rtsp://host[:port]/path, never with credentials
  QString user;
  CameraTransport transport = CameraTransport::Tcp;

  bool operator==(const CameraEntry &) const = default;
};

// The key of a camera's password in the keyring, under the cameras file's path as the service.
QString cameraKeyringKey(const QString &id);

// "tcp" or "udp".
const char *transportName(CameraTransport transport);

// Why `id` cannot name a camera, or an empty text: 1 to 64 of a-z, 0-9, '-' and '_'.
QString cameraIdProblem(const QString &id);
// Why `entry` cannot be kept as it is (a text for the user), or an empty text: its id, a name of
// 1 to 64 printable characters, an RTSP URL without credentials, a user name without control
// characters.
QString cameraEntryProblem(const CameraEntry &entry);

// An id for a camera named `name` that none of `taken` has: the name in lower case with every
// run of other characters as one '-', then "-2", "-3"... when taken ("Door 2" gives "door-2").
QString newCameraId(const QString &name, const QStringList &taken);

struct DecodedCameras {
  std::vector<CameraEntry> cameras; // the good ones, in file order
  // One line for each thing left out or not understood. Empty when the file was read whole.
  QStringList problems;
};

// Reads a cameras file, keeping every good camera: a camera with a bad field, or an id an
// earlier camera has, is left out. A password found in the file (written by hand) is not used
// and is said; credentials in a URL are dropped from it (the user kept when none is given).
// A file of a newer version is read for what this version knows. At most kMaxCameras cameras.
DecodedCameras decodeCameras(const QByteArray &bytes);

// The file for `cameras`, version kCamerasFileVersion. The caller keeps within the limits.
QByteArray encodeCameras(const std::vector<CameraEntry> &cameras);

} // namespace dvr::camera
