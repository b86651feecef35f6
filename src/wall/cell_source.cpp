/*
 * Orders recorder channels and checks cell sources, giving back nullptr for a good or empty source
 * and otherwise a fixed text for the first problem found.
 */
#include "wall/cell_source.h"

#include "protocol/recorder_session.h"

#include <QList>

namespace dvr::wall {

bool RecorderChannel::operator<(const RecorderChannel &other) const {
  // The recorder decides first, so the channels of one recorder lie together when sorted, channel
  // 2 before channel 10.
  if (recorder == other.recorder)
    return channel < other.channel;
  return recorder < other.recorder;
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
    if (!isPrintableText(camera->cameraId))
      return "camera id with a control character";
  }
  return nullptr;
}

} // namespace dvr::wall
