#pragma once

#include "live/live_view_state.h"

#include <QByteArray>
#include <QString>

namespace dvr {

// One window as the last run left it. `kind` names the window kind: "live", "playback" or
// "wall". Live and playback windows keep the same view state (a playback window has layouts,
// groups, a selection and a recorder as well; it never tours); a wall keeps the name it was saved
// under (its cells are in the walls' file) and whether it was full screen (videoFullScreen).
struct SavedWindow {
  QString kind = "live";
  QByteArray geometry; // QWidget::saveGeometry
  LiveViewState live;
  QString wallName;
};

} // namespace dvr
