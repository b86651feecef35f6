#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>

class QWebEngineView;

namespace Ui {
class RemoteSetupWindow;
}

namespace dvr {

class RemoteSetupHandOver;

// The recorder's own web setup page in an application-modal window. Built from the menu's
// remote-setup values; an address that does not form a valid URL shows an error text instead of
// loading anything.
class RemoteSetupWindow : public QWidget {
  Q_OBJECT

public:
  explicit RemoteSetupWindow(const RemoteSetupHandOver &menu);
  ~RemoteSetupWindow() override;

  QWebEngineView *remoteSetupView() const;
  // The page address, invalid when none was loaded.
  const QUrl &pageUrl() const { return m_url; }

  bool windowShouldClose() { return true; }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  std::unique_ptr<Ui::RemoteSetupWindow> ui;
  QUrl m_url;
};

// The menu's remote-setup values and the operation that opens the window with them.
class RemoteSetupHandOver {
public:
  // Stores the four values in this order, then opens a new RemoteSetupWindow from them.
  RemoteSetupWindow *OpenRemoteSetupDevType(int devType, const QString &ipDns, int webPort,
                                            const QString &name);

  int remoteSetupDevType() const { return m_devType; }
  void setRemoteSetupDevType(int type) { m_devType = type; }
  const QString &remoteSetupIpDns() const { return m_ipDns; }
  void setRemoteSetupIpDns(const QString &host) { m_ipDns = host; }
  int remoteSetupWebPort() const { return m_webPort; }
  void setRemoteSetupWebPort(int port) { m_webPort = port; }
  const QString &remoteSetupName() const { return m_name; }
  void setRemoteSetupName(const QString &name) { m_name = name; }

private:
  int m_devType = 0;
  QString m_ipDns;
  int m_webPort = 0;
  QString m_name;
};

} // namespace dvr
