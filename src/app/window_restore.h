#pragma once

#include "live/saved_window.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QSettings;

namespace dvr {

// At most this many windows come back; more in the file are ignored.
inline constexpr int kMaxRestoredWindows = 32;

// Writes the windows under "windows" in `settings`, replacing what was there.
void saveWindows(QSettings &settings, const std::vector<SavedWindow> &windows);

// Reads them back. The file is the user's, but anything can be in it: a window with an unknown
// kind, a layout, group, channel, port or tour out of range, or an address or ID longer than the
// entry fields take is left out with a log line; never more than kMaxRestoredWindows.
std::vector<SavedWindow> loadWindows(QSettings &settings);

// The preference: windows that were connected connect again when they come back.
bool reconnectRestoredWindows(QSettings &settings);
void setReconnectRestoredWindows(QSettings &settings, bool on);
// Whether windows try a lost connection again by themselves (on unless turned off).
bool reconnectAutomatically(QSettings &settings);
void setReconnectAutomatically(QSettings &settings, bool on);

} // namespace dvr
