#pragma once

#include <QString>

namespace dvr {

// What a live window remembers across runs: its layout and group, the layout a double click
// returns to, the selected channel, the recorder of its entry fields (the password is never part
// of it), whether it was connected, and its tour.
struct LiveViewState {
  int layout = 16;
  int group = 0;
  int prevLayout = 16;
  int prevGroup = 0;
  int selected = 0;
  QString address;
  int port = 0;
  QString id;
  bool connected = false;
  bool videoFullScreen = false;
  int tourSeconds = 0;
  bool operator==(const LiveViewState &) const = default;
};

} // namespace dvr
