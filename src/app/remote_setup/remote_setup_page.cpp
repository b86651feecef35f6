/*
 * Maps a recorder's device type to a page and builds that page's address and window title.
 */
#include "app/remote_setup/remote_setup_page.h"

namespace dvr {

// For example, 199 gives 1 and 200 gives 2.
int remoteSetupDevType(int deviceType) { return deviceType < 200 ? 1 : 2; }

QUrl remoteSetupUrl(int devType, const QString &host, int webPort) {
  if (host.isEmpty() || webPort < 1 || webPort > 65535)
    return {};
  QUrl url;
  url.setScheme("http");
  // Strict mode refuses a malformed host instead of correcting it; the check below then returns an
  // empty URL.
  url.setHost(host, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty())
    return {};
  url.setPort(webPort);
  if (devType == 1) {
    url.setPath("/index.html");
    url.setQuery("client");
  } else {
    url.setPath("/cgi-bin/websetup.cgi");
  }
  return url.isValid() ? url : QUrl();
}

QString remoteSetupTitle(const QString &name, int webPort) {
  return QString("Remote Setup - %1:%2").arg(name).arg(webPort);
}

} // namespace dvr
