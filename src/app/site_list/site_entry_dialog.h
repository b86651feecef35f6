#pragma once

#include "app/site_list/site_entry_controller.h"

#include <QWidget>

#include <memory>

namespace Ui {
class SiteEntryWindow;
}

namespace dvr {

class CredentialStore;
class SiteEntryHandOver;
class SiteEntryWindow;

// The content of the site list window: the table and the Select button.
class SiteEntryDialog : public QWidget {
  Q_OBJECT

public:
  SiteEntryDialog(SiteEntryHandOver &menu, CredentialStore &store, const QString &filePath,
                  QWidget *parent = nullptr);
  ~SiteEntryDialog() override;

  // Saves the table (the window is closing).
  SiteEntryController::SaveResult onClose();
  // Select: hands the selected row (or five empty strings) to the menu and closes the window.
  void onSelectButtonPressed();

  SiteEntryWindow *Parent() const { return m_parentWindow; }
  void setParentWindow(SiteEntryWindow *window) { m_parentWindow = window; }

  SiteEntryController &controller() { return *m_tableViewController; }
  const Ui::SiteEntryWindow &form() const { return *ui; }
  // The selected row, -1 when none.
  int selectedRow() const;

private:
  std::unique_ptr<Ui::SiteEntryWindow> ui;
  SiteEntryHandOver &m_menu;
  SiteEntryController *m_tableViewController; // child QObject of this view
  SiteEntryWindow *m_parentWindow = nullptr;
};

} // namespace dvr
