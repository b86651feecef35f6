/*
 * Carries one chosen site row from the list window back to the dialog that asked for it. The owner
 * is set before the list opens, SetEntryInfo stores the row while it is open, and
 * setSiteEntryOpened(false) delivers it and resets the state for the next opening.
 */
#include "app/site_list/site_entry_hand_over.h"

#include "app/site_list/site_entry_controller.h"
#include "app/site_list/site_entry_window.h"
#include "live/video_dialog.h"
#include "protocol/recorder_session.h"

namespace dvr {

SiteEntryHandOver::SiteEntryHandOver(CredentialStore &store, QString filePath)
    : m_store(store), m_filePath(std::move(filePath)) {}

QString SiteEntryHandOver::filePath() const {
  return m_filePath.isEmpty() ? SiteEntryController::getAppPath() : m_filePath;
}

void SiteEntryHandOver::setSiteEntryOwner(VideoDialog *owner) { m_siteEntryOwner = owner; }

VideoDialog *SiteEntryHandOver::SiteEntryOwner() const { return m_siteEntryOwner; }

bool SiteEntryHandOver::ownerConnected() const {
  return m_siteEntryOwner && m_siteEntryOwner->session().status().active();
}

void SiteEntryHandOver::setSiteEntryWindow(SiteEntryWindow *window) { m_siteEntryWindow = window; }

SiteEntryWindow *SiteEntryHandOver::siteEntryWindow() const { return m_siteEntryWindow; }

void SiteEntryHandOver::setSiteEntryOpened(bool open) {
  if (open) {
    // The window registers itself here from its constructor, so a second request while it is open
    // creates nothing.
    if (!m_siteEntryWindow) {
      auto *window = new SiteEntryWindow(*this, m_store, filePath()); // deletes itself when closed
      window->show();
    }
  } else {
    // Delivery must come before the owner is cleared below; closing without Select leaves the
    // owner's fields alone.
    if (m_isSelected && m_siteEntryOwner)
      m_siteEntryOwner->setConnInfo(m_ipDns, m_port, m_id, m_password);
    // Forgotten on every close, so that a later list opened without an owner fills nobody.
    m_siteEntryOwner = nullptr;
    m_isSelected = false;
  }
  m_isSiteEntryOpen = open;
}

void SiteEntryHandOver::SetEntryInfo(const QStringList &values) {
  m_isSelected = true;
  // Missing values become empty: with three values, at(3) and at(4) give an empty ID and password.
  auto at = [&](qsizetype i) { return i < values.size() ? values[i] : QString(); };
  m_name = at(0);
  m_ipDns = at(1);
  m_port = at(2);
  m_id = at(3);
  m_password = at(4);
}

} // namespace dvr
