/*
 * Shows a recorder's setup page in a web view. OpenRemoteSetupDevType stores the values in the
 * hand-over object, and the window's constructor reads them back to build the address and title,
 * then loads the page or an error text.
 */
#include "app/remote_setup/remote_setup_window.h"

#include "app/remote_setup/remote_setup_page.h"
#include "protocol/dvr_log.h"
#include "ui_RemoteSetupWindow.h"

#include <QCloseEvent>
#include <QWebEngineView>

namespace dvr {

RemoteSetupWindow::RemoteSetupWindow(const RemoteSetupHandOver &menu)
    : QWidget(nullptr, Qt::Window), ui(std::make_unique<Ui::RemoteSetupWindow>()) {
  ui->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::ApplicationModal);

  const QString &name = menu.remoteSetupName();
  const QString &host = menu.remoteSetupIpDns();
  const int port = menu.remoteSetupWebPort();
  m_url = remoteSetupUrl(menu.remoteSetupDevType(), host, port);
  if (m_url.isValid()) {
    dvr_log("%s", qPrintable(m_url.toString()));
    ui->remoteSetupView->load(m_url);
  } else {
    dvr_log("remote setup: \"%s\" port %d does not form a page address", qPrintable(host), port);
    // The host is escaped because it is placed inside markup; characters such as "<" would
    // otherwise be read as tags.
    ui->remoteSetupView->setHtml(
        QString("<html><body style=\"font-family:sans-serif;margin:2em\"><h2>Remote Setup</h2>"
                "<p>The address <b>%1</b> with web port %2 does not form a valid page address; "
                "nothing was loaded.</p></body></html>")
            .arg(host.toHtmlEscaped())
            .arg(port));
  }
  setWindowTitle(remoteSetupTitle(name, port));
}

// Defaulted here, where the generated Ui class is complete, as unique_ptr needs to delete it.
RemoteSetupWindow::~RemoteSetupWindow() = default;

QWebEngineView *RemoteSetupWindow::remoteSetupView() const { return ui->remoteSetupView; }

void RemoteSetupWindow::closeEvent(QCloseEvent *event) {
  if (windowShouldClose())
    event->accept();
  else
    event->ignore();
}

RemoteSetupWindow *RemoteSetupHandOver::OpenRemoteSetupDevType(int devType, const QString &ipDns,
                                                               int webPort, const QString &name) {
  // All four values are stored before the window is made, since its constructor takes them from
  // this object. The returned pointer is valid only until the window is closed.
  setRemoteSetupDevType(devType);
  setRemoteSetupIpDns(ipDns);
  setRemoteSetupWebPort(webPort);
  setRemoteSetupName(name);
  auto *window = new RemoteSetupWindow(*this); // deletes itself when closed
  window->show();
  return window;
}

} // namespace dvr
