#include "connections/recorder_key.h"

#include "protocol/recorder_session.h"

#include <QList>

#include <tuple>

namespace dvr {
namespace {

// The session copies the address and ID into fields of kTextFieldSize bytes with a terminator.
bool fitsSessionField(const QString &text) {
  return text.toUtf8().size() < static_cast<qsizetype>(kTextFieldSize);
}

} // namespace

bool isPrintableText(const QString &text) {
  // toUcs4() turns a lone surrogate half into U+FFFD, which is printable: test it apart.
  if (!text.isValidUtf16())
    return false;
  for (const auto c : text.toUcs4()) {
    if (!QChar::isPrint(static_cast<char32_t>(c)))
      return false;
  }
  return true;
}

bool RecorderKey::operator<(const RecorderKey &other) const {
  return std::tie(address, port, id) < std::tie(other.address, other.port, other.id);
}

QString RecorderKey::text() const { return QString("%1@%2:%3").arg(id, address).arg(port); }

const char *recorderKeyProblem(const RecorderKey &key) {
  if (key.address.trimmed().isEmpty())
    return "no recorder address";
  if (key.port < 1 || key.port > 65535)
    return "port out of range";
  if (!fitsSessionField(key.address) || !fitsSessionField(key.id))
    return "address or ID too long";
  if (!isPrintableText(key.address) || !isPrintableText(key.id))
    return "address or ID with a control character";
  return nullptr;
}

} // namespace dvr
