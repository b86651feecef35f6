#include "live/window_title.h"

namespace dvr {

QString titleStateForStatus(const QString &statusText) {
  return statusText == "Receiving DVR Time..." ? QStringLiteral("Connected") : statusText;
}

QString windowTitleFor(const QString &windowName, const QString &recorder, const QString &state) {
  if (recorder.isEmpty())
    return windowName + " - " + state;
  return recorder + " - " + state + " - " + windowName;
}

} // namespace dvr
