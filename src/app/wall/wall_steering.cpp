/*
 * Turns the steering keys held down into one PTZ command and queues it when it changes. A press or
 * release updates the held keys, then steer() derives the command from all of them. No session is
 * kept here, so releaseAll() must be given the old camera before the selection moves.
 */
#include "app/wall/wall_steering.h"

#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"
#include "protocol/settings.h"

#include <QKeyEvent>

namespace dvr {

std::optional<PtzKey> WallSteering::keyOf(const QKeyEvent &event) {
  switch (event.key()) {
  case Qt::Key_Left:
    return PtzKey::Left;
  case Qt::Key_Right:
    return PtzKey::Right;
  case Qt::Key_Up:
    return PtzKey::Up;
  case Qt::Key_Down:
    return PtzKey::Down;
  case Qt::Key_Plus:
    return PtzKey::ZoomIn;
  case Qt::Key_Minus:
    return PtzKey::ZoomOut;
  default:
    return std::nullopt;
  }
}

bool WallSteering::keyPressed(const QKeyEvent &event, RecorderSession *camera, int channel) {
  const std::optional<PtzKey> key = keyOf(event);
  if (!key)
    return false;
  // Repeats of a held key are taken but change nothing.
  if (!event.isAutoRepeat()) {
    m_held.press(*key);
    steer(camera, channel);
  }
  return true;
}

bool WallSteering::keyReleased(const QKeyEvent &event, RecorderSession *camera, int channel) {
  const std::optional<PtzKey> key = keyOf(event);
  // A key whose press was not seen here is left to the caller.
  if (!key || !m_held.holds(*key))
    return false;
  if (!event.isAutoRepeat()) {
    m_held.release(*key);
    steer(camera, channel);
  }
  return true;
}

void WallSteering::releaseAll(RecorderSession *camera, int channel) {
  m_held.clear();
  steer(camera, channel);
}

void WallSteering::steer(RecorderSession *camera, int channel) {
  const int button = m_held.button();
  // With no button for the held keys the command is 0, the stop.
  const int command = button >= 0 ? settings().ptzCodes[static_cast<size_t>(button)] : 0;
  if (command == m_command)
    return;
  m_command = command;
  dvr_log("wall PTZ cmd = %d", command);
  if (camera != nullptr)
    camera->queuePtzControl(channel, command, 1);
}

} // namespace dvr
