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
  // Nothing while the asking window is connected (the button is disabled then).
  void onSelectButtonPressed();
  // Select is offered only while the asking window is not connected; the tooltip says why not.
  // Runs when the list opens and then a few times a second (a session may start or end by
  // itself while the list is open).
  void followOwner();
  // What Select's tooltip says while the asking window is connected.
  static constexpr char kSelectWhileConnected[] =
      "The window that opened the site list is connected: disconnect it first, then select a "
      "row to fill its fields.";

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
