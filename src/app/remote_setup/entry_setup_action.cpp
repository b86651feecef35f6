#include "app/remote_setup/entry_setup_action.h"

#include "app/remote_setup/remote_setup_page.h"
#include "app/remote_setup/remote_setup_window.h"
#include "app/site_list/site_entry_hand_over.h"
#include "live/main_dialog.h"
#include "protocol/recorder_session.h"
#include "ui_Window.h"

#include <QMessageBox>

#include <cstring>

namespace dvr {

void entryButtonPressed(Main_Dialog &dialog, bool remoteSetupMode, SiteEntryHandOver &sites,
                        RemoteSetupHandOver &setup) {
  if (!remoteSetupMode) {
    sites.setSiteEntryOwner(&dialog);
    sites.setSiteEntryOpened(true);
    return;
  }
  if (!isAdminId(dialog.form().m_textField_ID->text())) {
    QMessageBox alert(QMessageBox::Warning, "Remote Setup - Unauthorized ID",
                      "Please log in as an admin.", QMessageBox::Ok, &dialog);
    alert.setWindowTitle("Remote Setup - Unauthorized ID");
    alert.exec();
    return;
  }
  const RecorderSession &session = dialog.session();
  const tLOGIN_PARAM &login = session.m_loginParam[0];
  // The address as connected with: text up to its terminator, never past the field.
  const char *addr = session.m_dvr_addr;
  const QString host =
      QString::fromUtf8(addr, static_cast<qsizetype>(::strnlen(addr, sizeof session.m_dvr_addr)));
  setup.OpenRemoteSetupDevType(remoteSetupDevType(login.device_type), host, login.web_port,
                               dialog.form().m_textField_IPDNS->text());
}

} // namespace dvr
