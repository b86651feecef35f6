/*
 * Decides what a dialog's entry button does: open the site list for that dialog, or open the
 * recorder's setup page if the typed ID is an admin's. The page values come partly from the
 * session's login reply and partly from the dialog's fields.
 */
#include "app/remote_setup/entry_setup_action.h"

#include "app/remote_setup/remote_setup_page.h"
#include "app/remote_setup/remote_setup_window.h"
#include "app/site_list/site_entry_hand_over.h"
#include "live/video_dialog.h"
#include "protocol/recorder_session.h"
#include "ui_Window.h"

#include <QMessageBox>

namespace dvr {

void entryButtonPressed(VideoDialog &dialog, bool remoteSetupMode, SiteEntryHandOver &sites,
                        RemoteSetupHandOver &setup) {
  if (!remoteSetupMode) {
    // The owner is set first, so it is already in place when the list opens.
    sites.setSiteEntryOwner(&dialog);
    sites.setSiteEntryOpened(true);
    return;
  }
  if (!isAdminId(dialog.form().m_textField_ID->text())) {
    QMessageBox alert(QMessageBox::Warning, "Remote Setup - Unauthorized ID",
                      "Please log in as an admin.", QMessageBox::Ok, &dialog);
    alert.setWindowTitle("Remote Setup - Unauthorized ID");
    // Blocks until the alert is dismissed; no setup value has been stored by then.
    alert.exec();
    return;
  }
  const RecorderSession &session = dialog.session();
  const tLOGIN_PARAM login = session.login();
  // The address as connected with (after a dynamic-DNS lookup, the recorder's own).
  const QString host = QString::fromStdString(session.address());
  setup.OpenRemoteSetupDevType(remoteSetupDevType(login.device_type), host, login.web_port,
                               dialog.form().m_textField_IPDNS->text());
}

} // namespace dvr
