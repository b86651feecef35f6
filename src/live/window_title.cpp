/*
 * Reduces a session's status to a short state text and joins that with the recorder and window
 * names into a title.
 */
#include "live/window_title.h"

namespace dvr {

QString titleStateFor(const SessionStatus &status) {
  return status.connected() ? QStringLiteral("Connected") : QString::fromStdString(status.text);
}

QString windowTitleFor(const QString &windowName, const QString &recorder, const QString &state) {
  if (recorder.isEmpty())
    return windowName + " - " + state;
  return recorder + " - " + state + " - " + windowName;
}

} // namespace dvr
