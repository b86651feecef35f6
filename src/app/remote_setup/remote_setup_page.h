#pragma once

// The rules in front of the recorder's web setup page: who may open it, which page a recorder
// serves, and its address.

#include "live/admin_id.h"

#include <QString>
#include <QUrl>

namespace dvr {

// The page path of a recorder by the device_type of its login reply: 1 below 200, else 2.
int remoteSetupDevType(int deviceType);

// "http://host:port/index.html?client" for type 1, "http://host:port/cgi-bin/websetup.cgi" for
// any other. Built as a URL, not pasted as text: a host that is not a valid host name or address
// (or a port outside 1..65535) gives an invalid URL, never a different address.
QUrl remoteSetupUrl(int devType, const QString &host, int webPort);

// "Remote Setup - name:port".
QString remoteSetupTitle(const QString &name, int webPort);

} // namespace dvr
