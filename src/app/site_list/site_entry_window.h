#pragma once

#include <QWidget>

namespace dvr {

class CredentialStore;
class SiteEntryDialog;
class SiteEntryHandOver;

// The site list window: application-modal while open, saved when it closes however it closes,
// then gone (it deletes itself).
class SiteEntryWindow : public QWidget {
  Q_OBJECT

public:
  SiteEntryWindow(SiteEntryHandOver &menu, CredentialStore &store, const QString &filePath);

  SiteEntryDialog &dialog() const { return *m_dlg; }

  // The closing sequence: save, unregister, hand the choice over; always allows the close.
  bool windowShouldClose();

signals:
  // The list or some passwords could not be saved; `message` says what, for the user.
  void saveFailed(const QString &message);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  SiteEntryHandOver &m_menu;
  SiteEntryDialog *m_dlg; // child widget
  bool m_closed = false;
};

} // namespace dvr
