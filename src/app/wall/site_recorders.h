#pragma once

#include "connections/recorder_key.h"

#include <QString>

#include <vector>

namespace dvr {

// A recorder of the site list as a wall lists it: its name, what identifies it, and its row (where
// the keyring keeps its password).
struct SiteRecorder {
  QString name;
  RecorderKey key;
  int row = 0;
};

// The recorders of the site file `siteFile`, in the list's order; rows with no address or with a
// key no session could use are left out. Empty when the file cannot be read.
std::vector<SiteRecorder> readSiteRecorders(const QString &siteFile);

} // namespace dvr
