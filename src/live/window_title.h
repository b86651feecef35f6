#pragma once

#include <QString>

namespace dvr {

// The connection state a window shows in its title, from a status text of the session: the
// clock's forerunner "Receiving DVR Time..." means the session is up, every other text (the
// connecting, end and failure texts) is shown as it is.
QString titleStateForStatus(const QString &statusText);

// "RECORDER - STATE - WINDOW", or "WINDOW - STATE" before the window has had a recorder, so that
// a task bar full of windows tells them apart by recorder first.
QString windowTitleFor(const QString &windowName, const QString &recorder, const QString &state);

} // namespace dvr
