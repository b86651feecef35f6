#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace dvr {

class CredentialStore;
class VideoDialog;
class SiteEntryWindow;

// The menu's site-list duties: opens the one site list window, remembers which dialog asked for
// it, and hands the row chosen with Select to that dialog when the list closes. Lives in the
// application's MainMenu; everything runs on the UI thread.
class SiteEntryHandOver {
public:
  // `filePath` empty: the site file in the application data folder, found when the list opens.
  explicit SiteEntryHandOver(CredentialStore &store, QString filePath = {});

  void setSiteEntryOwner(VideoDialog *owner);
  VideoDialog *SiteEntryOwner() const;
  // Whether the window that asked for the list has a session connecting or connected: its fields
  // take no choice then, so the list does not offer Select.
  bool ownerConnected() const;

  // true: opens the site list unless it is open already. false (the list closed): hands the
  // chosen values to the owner when Select was pressed, and forgets the owner.
  void setSiteEntryOpened(bool open);
  bool isSiteEntryOpened() const { return m_isSiteEntryOpen; }

  void setSiteEntryWindow(SiteEntryWindow *window);
  SiteEntryWindow *siteEntryWindow() const;

  // Select: name, address, port, ID and password of the chosen row.
  void SetEntryInfo(const QStringList &values);

  bool IsSelected() const { return m_isSelected; }
  const QString &Name() const { return m_name; }
  const QString &IPDNS() const { return m_ipDns; }
  const QString &Port() const { return m_port; }
  const QString &ID() const { return m_id; }
  const QString &Password() const { return m_password; }

  CredentialStore &store() const { return m_store; }
  // The site file the list reads and writes.
  QString filePath() const;

private:
  CredentialStore &m_store;
  QString m_filePath;
  bool m_isSiteEntryOpen = false;
  bool m_isSelected = false;
  QPointer<SiteEntryWindow> m_siteEntryWindow;
  QPointer<VideoDialog> m_siteEntryOwner; // a dialog closed meanwhile receives nothing
  QString m_name, m_ipDns, m_port, m_id, m_password;
};

} // namespace dvr
