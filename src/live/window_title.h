#pragma once

#include "protocol/session_state.h"

#include <QString>

namespace dvr {

// The connection state a window shows in its title: "Connected" while the session is up, else
// its status text (the connecting, end and failure texts).
QString titleStateFor(const SessionStatus &status);

// "RECORDER - STATE - WINDOW", or "WINDOW - STATE" before the window has had a recorder, so that
// a task bar full of windows tells them apart by recorder first.
QString windowTitleFor(const QString &windowName, const QString &recorder, const QString &state);

} // namespace dvr
