/*
 * Keeps two stores in step: the camera list, which holds name, address, user and transport, and
 * the keyring, which holds the password under the list's file path and the camera's id. add and
 * edit first turn the typed text into an entry through read, then save the entry, and only then
 * write the password through keepPassword. config goes the other way and joins both halves again
 * for streaming.
 */
#include "app/wall/camera_catalog.h"

#include "app/site_list/credential_store.h"
#include "camera/camera_url.h"
#include "protocol/dvr_log.h"

namespace dvr {

CameraCatalog::CameraCatalog(camera::CameraStore &list, CredentialStore &keyring)
    : m_list(list), m_keyring(keyring) {}

QString CameraCatalog::keyringKey(const QString &id) { return camera::cameraKeyringKey(id); }

std::optional<QString> CameraCatalog::read(const TypedCamera &typed, camera::CameraEntry &entry,
                                           QString &password) {
  camera::CameraConfig config;
  // User and password must be in config before setCameraUrl runs: what was typed apart takes
  // precedence over credentials in the URL.
  config.user = typed.user.trimmed().toStdString();
  config.password = typed.password.toStdString();
  if (typed.url.size() > camera::kMaxCameraUrlChars)
    return QStringLiteral("The camera's address is longer than %1 characters.")
        .arg(camera::kMaxCameraUrlChars);
  if (auto error = camera::setCameraUrl(config, typed.url.trimmed().toStdString()))
    return QString::fromStdString(*error);
  entry.name = typed.name.trimmed();
  entry.url = QString::fromStdString(config.url);
  entry.user = QString::fromStdString(config.user);
  entry.transport = typed.transport;
  password = QString::fromStdString(config.password);
  return std::nullopt;
}

// An empty password leaves the keyring untouched and counts as success. A failure here comes after
// the list was saved, so a result that is not ok does not mean that the camera is absent or
// unchanged.
camera::CameraStoreResult CameraCatalog::keepPassword(const QString &id, const QString &password) {
  if (password.isEmpty())
    return {};
  if (m_keyring.writeSecret(m_list.filePath(), keyringKey(id), password) !=
      CredentialStore::Result::Ok) {
    const QString why = m_keyring.lastError();
    dvr_log("cameras: the keyring did not keep the password of %s (%s)", qPrintable(id),
            qPrintable(why));
    return {QStringLiteral("The camera was saved, but the keyring did not keep its password "
                           "(%1).")
                .arg(why)};
  }
  return {};
}

camera::CameraStoreResult CameraCatalog::add(const TypedCamera &typed, QString *madeId) {
  camera::CameraEntry entry;
  QString password;
  if (auto problem = read(typed, entry, password))
    return {*problem};
  QString id;
  if (camera::CameraStoreResult r = m_list.add(entry, &id); !r.ok())
    return r;
  // Set before the password is written, so the caller has the id even if the keyring then fails.
  if (madeId != nullptr)
    *madeId = id;
  dvr_log("cameras: added %s (%s)", qPrintable(id), qPrintable(entry.url));
  return keepPassword(id, password);
}

camera::CameraStoreResult CameraCatalog::edit(const QString &id, const TypedCamera &typed) {
  camera::CameraEntry entry;
  QString password;
  if (auto problem = read(typed, entry, password))
    return {*problem};
  entry.id = id;
  if (camera::CameraStoreResult r = m_list.update(entry); !r.ok())
    return r;
  dvr_log("cameras: changed %s (%s)", qPrintable(id), qPrintable(entry.url));
  return keepPassword(id, password);
}

camera::CameraStoreResult CameraCatalog::remove(const QString &id) {
  // The list goes first: if it refuses, the password stays with the camera. A keyring failure
  // afterwards is only logged, and the removal still succeeds.
  if (camera::CameraStoreResult r = m_list.remove(id); !r.ok())
    return r;
  if (m_keyring.removeSecret(m_list.filePath(), keyringKey(id)) != CredentialStore::Result::Ok)
    dvr_log("cameras: the keyring did not let go of the password of %s", qPrintable(id));
  dvr_log("cameras: removed %s", qPrintable(id));
  return {};
}

std::optional<camera::CameraConfig> CameraCatalog::config(const QString &id) const {
  const std::optional<camera::CameraEntry> entry = m_list.find(id);
  if (!entry)
    return std::nullopt;
  camera::CameraConfig c;
  c.name = entry->name.toStdString();
  c.url = entry->url.toStdString();
  c.user = entry->user.toStdString();
  c.transport = entry->transport;
  // A camera without a user takes no password: the keyring is not asked (nor unlocked) for it.
  QString password;
  if (!entry->user.isEmpty() && m_keyring.readSecret(m_list.filePath(), keyringKey(id), password) ==
                                    CredentialStore::Result::Ok)
    c.password = password.toStdString();
  // When the keyring gives no password, the camera is still returned, with an empty one.
  return c;
}

} // namespace dvr
