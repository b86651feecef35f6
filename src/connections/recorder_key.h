#pragma once

#include <QString>

namespace dvr {

// What identifies a recorder, as the site list, a window's entry fields and a wall name it: its
// address, port and login ID. The password is not part of it (it comes from the keyring or the
// user). Keys compare exactly as typed: the hub keeps one shared connection per distinct key.
struct RecorderKey {
  QString address;
  int port = 0;
  QString id;

  bool operator==(const RecorderKey &other) const {
    return port == other.port && address == other.address && id == other.id;
  }
  bool operator<(const RecorderKey &other) const;
  // "ID@ADDRESS:PORT", as window titles and logs name a recorder.
  QString text() const;
};

// Why a key cannot be used for a session (an empty address, a port outside 1..65535, an address
// or ID longer than a session takes, a control character), or nullptr when it can.
const char *recorderKeyProblem(const RecorderKey &key);

// Whether every character of a name is printable (no control characters, no broken UTF-16).
bool isPrintableText(const QString &text);

} // namespace dvr
