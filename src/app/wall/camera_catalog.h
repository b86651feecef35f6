#pragma once

#include "camera/camera_store.h"

#include <QString>

#include <optional>

namespace dvr {

class CredentialStore;

// What the user typed for a camera (the Add Camera and Edit Camera dialogs).
struct TypedCamera {
  QString name;
  QString url; // may carry "user:password@"; they are moved out of it
  QString user;
  QString password;
  camera::CameraTransport transport = camera::CameraTransport::Tcp;
};

// The cameras with their passwords: the list in the cameras file, each password in the keyring
// under the file's path and the camera's id, never in the file. A URL typed with credentials
// keeps neither: the user goes to the user field (when it was empty) and the password to the
// keyring (when none was typed apart).
class CameraCatalog {
public:
  CameraCatalog(camera::CameraStore &list, CredentialStore &keyring);

  camera::CameraStore &list() const { return m_list; }

  // Adds a camera; `madeId` gets its id.
  camera::CameraStoreResult add(const TypedCamera &typed, QString *madeId = nullptr);
  // Changes the camera of `id`; an empty password keeps the stored one.
  camera::CameraStoreResult edit(const QString &id, const TypedCamera &typed);
  // Removes the camera and its password.
  camera::CameraStoreResult remove(const QString &id);

  // The camera's settings to stream it, with its password from the keyring; nothing when there
  // is no such camera.
  std::optional<camera::CameraConfig> config(const QString &id) const;
  // The keyring's key of a camera's password.
  static QString keyringKey(const QString &id);

private:
  // The entry and password of what was typed, or a problem for the user.
  static std::optional<QString> read(const TypedCamera &typed, camera::CameraEntry &entry,
                                     QString &password);
  camera::CameraStoreResult keepPassword(const QString &id, const QString &password);

  camera::CameraStore &m_list;
  CredentialStore &m_keyring;
};

} // namespace dvr
