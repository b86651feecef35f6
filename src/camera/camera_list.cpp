/*
 * Reads and writes the camera list as JSON and holds the rules a camera must meet. decodeCameras
 * works from the whole file down to single entries: a fault in size, syntax, version or overall
 * shape yields no cameras, while a bad entry costs only itself and adds a line to the problems. An
 * entry is kept only after cameraEntryProblem accepts it. encodeCameras makes no such check, so
 * its callers have to.
 */
#include "camera/camera_list.h"

#include "camera/camera_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <set>

namespace dvr::camera {
namespace {

// The file's keys, in one place for the reader and the writer.
constexpr char kVersion[] = "version";
constexpr char kCameras[] = "cameras";
constexpr char kId[] = "id";
constexpr char kName[] = "name";
constexpr char kUrl[] = "url";
constexpr char kUser[] = "user";
constexpr char kTransport[] = "transport";
constexpr char kPassword[] = "password";

// Tabs and line breaks are control characters here; an ordinary space is not.
bool hasControl(const QString &text) {
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control)
      return true;
  }
  return false;
}

} // namespace

QString cameraKeyringKey(const QString &id) { return QStringLiteral("camera:") + id; }

const char *transportName(CameraTransport transport) {
  return transport == CameraTransport::Udp ? "udp" : "tcp";
}

QString cameraIdProblem(const QString &id) {
  if (id.isEmpty() || id.size() > kMaxCameraIdChars)
    return QStringLiteral("A camera id has 1 to %1 characters.").arg(kMaxCameraIdChars);
  for (const QChar c : id) {
    // Compares with plain ASCII ranges because QChar's isLower and isDigit would also accept
    // letters and digits of other scripts.
    const bool fits = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!fits)
      return QStringLiteral("A camera id holds only a-z, 0-9, '-' and '_'.");
  }
  return {};
}

QString cameraEntryProblem(const CameraEntry &entry) {
  if (QString problem = cameraIdProblem(entry.id); !problem.isEmpty())
    return problem;
  const QString name = entry.name;
  // The sizes count UTF-16 units, so a character outside the basic plane, such as an emoji, uses
  // two of the 64. Spaces inside the name are fine.
  if (name.trimmed().isEmpty() || name.size() > kMaxCameraNameChars || hasControl(name) ||
      name.trimmed() != name)
    return QStringLiteral("A camera's name has 1 to %1 printable characters, without spaces "
                          "at either end.")
        .arg(kMaxCameraNameChars);
  if (entry.url.size() > kMaxCameraUrlChars)
    return QStringLiteral("The camera's address is longer than %1 characters.")
        .arg(kMaxCameraUrlChars);
  CameraUrl url;
  // parseCameraUrl returns a text when it fails and nothing when it succeeds, so a value here is
  // the reason to pass on.
  if (auto error = parseCameraUrl(entry.url.toStdString(), url))
    return QString::fromStdString(*error);
  if (!url.user.empty() || !url.password.empty())
    return QStringLiteral("The camera's address carries a user or password; they are kept apart.");
  if (entry.user.size() > kMaxCameraUserChars || hasControl(entry.user))
    return QStringLiteral("The camera's user name has at most %1 printable characters.")
        .arg(kMaxCameraUserChars);
  return {};
}

// "Door  #2!" grows to "door-2-" in the loop and is trimmed to "door-2". A name without an ASCII
// letter or digit leaves nothing and becomes "camera".
QString newCameraId(const QString &name, const QStringList &taken) {
  QString base;
  for (const QChar c : name.toLower()) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      base += c;
    else if (!base.isEmpty() && !base.endsWith('-'))
      base += '-';
  }
  while (base.endsWith('-'))
    base.chop(1);
  base = base.left(kMaxCameraIdChars - 6); // room for "-99999"
  if (base.isEmpty())
    base = QStringLiteral("camera");
  if (!taken.contains(base))
    return base;
  // With "door" and "door-2" taken this gives "door-3". The loop ends because the taken list is
  // finite.
  for (int n = 2;; ++n) {
    QString id = QStringLiteral("%1-%2").arg(base).arg(n);
    if (!taken.contains(id))
      return id;
  }
}

DecodedCameras decodeCameras(const QByteArray &bytes) {
  DecodedCameras out;
  // Checked before parsing, so an oversized file costs no parsing work.
  if (bytes.size() > kMaxCamerasFileBytes) {
    out.problems << QStringLiteral("the file is larger than %1 bytes; nothing read")
                        .arg(kMaxCamerasFileBytes);
    return out;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    out.problems << QStringLiteral("not a cameras file (%1 at byte %2); nothing read")
                        .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                     : QStringLiteral("no object"))
                        .arg(error.offset);
    return out;
  }
  const QJsonObject root = doc.object();
  const QJsonValue version = root.value(kVersion);
  // JSON numbers arrive as doubles: 1 and 1.0 pass, while 0, 1.5 and the text "1" are refused.
  if (!version.isDouble() || version.toDouble() < 1 ||
      version.toDouble() != std::trunc(version.toDouble())) {
    out.problems << QStringLiteral("no version; nothing read");
    return out;
  }
  // The only version finding that does not end the reading; the line is added and the cameras are
  // read as usual.
  if (version.toDouble() > kCamerasFileVersion)
    out.problems << QStringLiteral("version %1 is newer than this program's %2; read for what "
                                   "this version knows")
                        .arg(version.toDouble())
                        .arg(kCamerasFileVersion);
  const QJsonValue list = root.value(kCameras);
  if (!list.isArray()) {
    out.problems << QStringLiteral("no list of cameras; nothing read");
    return out;
  }
  std::set<QString> ids;
  const QJsonArray cameras = list.toArray();
  for (qsizetype i = 0; i < cameras.size(); ++i) {
    // Counts positions in the file from 1, including entries left out, so that the user can find
    // the one meant.
    const QString where = QStringLiteral("camera %1: ").arg(i + 1);
    // Counts the cameras kept, not the entries seen: of 300 entries with 50 bad ones, the 250 good
    // ones all fit.
    if (static_cast<int>(out.cameras.size()) >= kMaxCameras) {
      out.problems << QStringLiteral("more than %1 cameras; the rest left out").arg(kMaxCameras);
      break;
    }
    if (!cameras[i].isObject()) {
      out.problems << where + QStringLiteral("not an object; left out");
      continue;
    }
    const QJsonObject o = cameras[i].toObject();
    const QJsonValue transport = o.value(kTransport);
    // User and transport may be missing, but a JSON null is not the same as missing and gets the
    // entry left out.
    const bool fieldsAreTexts = o.value(kId).isString() && o.value(kName).isString() &&
                                o.value(kUrl).isString() &&
                                (o.value(kUser).isString() || o.value(kUser).isUndefined()) &&
                                (transport.isString() || transport.isUndefined());
    if (!fieldsAreTexts) {
      out.problems << where + QStringLiteral("id, name, url, user or transport not a text; "
                                             "left out");
      continue;
    }
    CameraEntry entry;
    entry.id = o.value(kId).toString();
    entry.name = o.value(kName).toString();
    entry.user = o.value(kUser).toString();
    // After the type check above, the default can only stand in for a missing transport.
    const QString transportText = transport.toString(QStringLiteral("tcp"));
    if (transportText != "tcp" && transportText != "udp") {
      out.problems << where + QStringLiteral("transport neither tcp nor udp; left out");
      continue;
    }
    entry.transport = transportText == "udp" ? CameraTransport::Udp : CameraTransport::Tcp;
    // The entry stays in the list; only the password is passed over, as CameraEntry has no field
    // for it.
    if (o.contains(kPassword))
      out.problems << where + QStringLiteral("a password in the file is not used (passwords "
                                             "belong in the keyring); it goes at the next save");
    // Credentials typed into the URL by hand are not kept in it, and never used from it.
    const QString typed = o.value(kUrl).toString();
    CameraUrl url;
    if (typed.size() <= kMaxCameraUrlChars && !parseCameraUrl(typed.toStdString(), url)) {
      if (!url.user.empty() || !url.password.empty()) {
        out.problems << where + QStringLiteral("credentials in the url are not used; they go "
                                               "at the next save");
        // A user given in its own field wins over the one in the URL.
        if (entry.user.isEmpty())
          entry.user = QString::fromStdString(url.user);
      }
      entry.url = QString::fromStdString(displayUrl(url));
    } else {
      // An address that is too long or does not parse is passed on unchanged, so that
      // cameraEntryProblem below refuses it and supplies the reason.
      entry.url = typed;
    }
    // Runs after the URL and user are settled, so a user name taken from the URL meets the same
    // limits as one from its field.
    if (const QString problem = cameraEntryProblem(entry); !problem.isEmpty()) {
      out.problems << where + problem + QStringLiteral(" Left out.");
      continue;
    }
    // The id is recorded only once the entry has passed, so a refused camera does not block a
    // later good one with the same id. It has to come before the move below, which empties the
    // entry.
    if (!ids.insert(entry.id).second) {
      out.problems
          << where + QStringLiteral("id \"%1\" is an earlier camera's; left out").arg(entry.id);
      continue;
    }
    out.cameras.push_back(std::move(entry));
  }
  return out;
}

QByteArray encodeCameras(const std::vector<CameraEntry> &cameras) {
  QJsonArray list;
  for (const CameraEntry &c : cameras) {
    // QJsonObject sorts its keys, so the file's order is not the one written here. An empty user
    // is written as an empty text, which the reader accepts.
    list.append(QJsonObject{{kId, c.id},
                            {kName, c.name},
                            {kUrl, c.url},
                            {kUser, c.user},
                            {kTransport, transportName(c.transport)}});
  }
  return QJsonDocument(QJsonObject{{kVersion, kCamerasFileVersion}, {kCameras, list}})
      .toJson(QJsonDocument::Indented);
}

} // namespace dvr::camera
