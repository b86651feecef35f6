#pragma once

#include "live/live_view_state.h"

#include <QByteArray>
#include <QString>

namespace dvr {

// One window as the last run left it. `kind` names the window kind: "live" or "playback". Both
// keep the same view state (a playback window has layouts, groups, a selection and a recorder
// as well; it never tours).
struct SavedWindow {
  QString kind = "live";
  QByteArray geometry; // QWidget::saveGeometry
  LiveViewState live;
};

} // namespace dvr
