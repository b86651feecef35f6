#include "wall/cell_source.h"

#include "protocol/recorder_session.h"

#include <QList>

#include <tuple>

namespace dvr::wall {
namespace {

// The session copies the address and ID into fields of kTextFieldSize bytes with a terminator.
bool fitsSessionField(const QString &text) {
  return text.toUtf8().size() < static_cast<qsizetype>(kTextFieldSize);
}

// toUcs4() turns a lone surrogate half into U+FFFD, which is printable: test it apart.
bool printable(const QString &text) {
  if (!text.isValidUtf16())
    return false;
  for (const auto c : text.toUcs4()) {
    if (!QChar::isPrint(static_cast<char32_t>(c)))
      return false;
  }
  return true;
}

} // namespace

bool RecorderKey::operator<(const RecorderKey &other) const {
  return std::tie(address, port, id) < std::tie(other.address, other.port, other.id);
}

bool RecorderChannel::operator<(const RecorderChannel &other) const {
  if (recorder == other.recorder)
    return channel < other.channel;
  return recorder < other.recorder;
}

const char *recorderKeyProblem(const RecorderKey &key) {
  if (key.address.trimmed().isEmpty())
    return "no recorder address";
  if (key.port < 1 || key.port > 65535)
    return "port out of range";
  if (!fitsSessionField(key.address) || !fitsSessionField(key.id))
    return "address or ID too long";
  if (!printable(key.address) || !printable(key.id))
    return "address or ID with a control character";
  return nullptr;
}

const char *sourceProblem(const CellSource &source) {
  if (const auto *channel = std::get_if<RecorderChannel>(&source)) {
    if (channel->channel < 0 || channel->channel >= kMaxChannels)
      return "channel out of range";
    return recorderKeyProblem(channel->recorder);
  }
  if (const auto *camera = std::get_if<CameraSource>(&source)) {
    if (camera->cameraId.isEmpty())
      return "no camera id";
    if (camera->cameraId.size() > kMaxCameraIdLength)
      return "camera id too long";
    if (!printable(camera->cameraId))
      return "camera id with a control character";
  }
  return nullptr;
}

} // namespace dvr::wall
