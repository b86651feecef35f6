#pragma once

namespace dvr {

// SIGTERM, SIGINT and SIGHUP close every window, as the menu's Quit does, so the sessions are torn
// down in order and the last figures are written before the program ends. Call once, on the UI
// thread, after the QApplication exists.
void closeWindowsOnQuitSignals();

} // namespace dvr
