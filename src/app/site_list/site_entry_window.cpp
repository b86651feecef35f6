/*
 * Wraps the site list in a modal window of its own and ties closing it to saving. The close event
 * goes through windowShouldClose, which saves the table, tells the menu that the list has closed
 * and shows an alert if part of the save failed.
 */
#include "app/site_list/site_entry_window.h"

#include "app/site_list/site_entry_dialog.h"
#include "app/site_list/site_entry_hand_over.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QVBoxLayout>

namespace dvr {

SiteEntryWindow::SiteEntryWindow(SiteEntryHandOver &menu, CredentialStore &store,
                                 const QString &filePath)
    : QWidget(nullptr, Qt::Window), m_menu(menu),
      m_dlg(new SiteEntryDialog(menu, store, filePath, this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::ApplicationModal); // other windows take no input while the list is open
  setWindowTitle(m_dlg->windowTitle());
  resize(m_dlg->size());
  auto *layout = new QVBoxLayout(this); // owned by this window
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_dlg);
  // Select closes the window through this pointer.
  m_dlg->setParentWindow(this);
  m_menu.setSiteEntryWindow(this);
}

bool SiteEntryWindow::windowShouldClose() {
  if (m_closed)
    return true;
  // Set before the work starts, so that a repeated close neither saves nor hands over twice.
  m_closed = true;
  const auto saved = m_dlg->onClose();
  // Deletion comes only after the close, so the menu's pointer is cleared here to let the list be
  // opened again at once.
  m_menu.setSiteEntryWindow(nullptr);
  m_menu.setSiteEntryOpened(false);
  if (!saved.ok()) {
    const QString message = saved.message();
    emit saveFailed(message);
    auto *alert = new QMessageBox(QMessageBox::Warning, "Site List", message, QMessageBox::Ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show(); // outlives this window, which is going away
  }
  return true;
}

void SiteEntryWindow::closeEvent(QCloseEvent *event) {
  if (windowShouldClose())
    event->accept();
  else
    event->ignore();
}

} // namespace dvr
