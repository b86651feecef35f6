// The site list window driven as a user would, offscreen: opened from a live window's button,
// rows picked with Select (or not), the owner connected or not, closed with its close button
// after editing. The live windows are the real ones, made by the real menu.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_entry_controller.h"
#include "app/site_list/site_entry_dialog.h"
#include "app/site_list/site_entry_window.h"
#include "live/main_dialog.h"
#include "protocol/recorder_session.h"
#include "support/unanswering_listener.h"
#include "ui_SiteEntryWindow.h"
#include "ui_Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace dvr {
namespace {

class SiteEntryWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Two recorders in the list: row 3 with its password in the store, row 7.
    SiteEntryController c(store, path);
    c.onOpen();
    const QStringList row3 = {"Shop", "10.0.0.3", "5446", "admin", "pw3"};
    const QStringList row7 = {"Depot", "depot.example.net", "80", "viewer", "pw7"};
    for (int k = 0; k < 5; ++k) {
      c.setValue(3, k, row3[k]);
      c.setValue(7, k, row7[k]);
    }
    ASSERT_TRUE(c.onClose().ok());
    window = menu.newWindow();
    dlg = window->dialog();
    dlg->setConnInfo("192.168.9.9", "5445", "admin", "1111");
  }
  void TearDown() override {
    if (SiteEntryWindow *w = menu.siteEntry().siteEntryWindow())
      w->close();
    if (window)
      window->close();
    QTest::qWait(0);
  }

  // Opens the list from the dialog's button, as a user would.
  SiteEntryWindow *openFromButton() {
    dlg->form().m_entryAndSetupButton->click();
    SiteEntryWindow *w = menu.siteEntry().siteEntryWindow();
    if (w != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    return w;
  }
  QStringList fields() const {
    const auto &f = dlg->form();
    return {f.m_textField_IPDNS->text(), f.m_textField_Port->text(), f.m_textField_ID->text(),
            f.m_textField_Pwd->text()};
  }

  test::TempFolder folder;
  QString path = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  MemoryCredentialStore store;
  MainMenu menu{store, path};
  QPointer<MainWindow> window;
  Main_Dialog *dlg = nullptr;
};

TEST_F(SiteEntryWindowTest, SelectHandsTheRowToTheDialogThatOpenedTheList) {
  EXPECT_EQ(dlg->form().m_entryAndSetupButton->text(), "Site List");
  SiteEntryWindow *w = openFromButton();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(menu.siteEntry().isSiteEntryOpened());
  EXPECT_EQ(menu.siteEntry().SiteEntryOwner(), dlg);
  QTableView *table = w->dialog().form().m_tableView;
  EXPECT_EQ(table->model()->rowCount(), 100);
  EXPECT_EQ(table->model()->data(table->model()->index(3, 4)).toString(), "***");

  QPointer<SiteEntryWindow> alive(w);
  table->selectRow(3);
  QTest::mouseClick(w->dialog().form().m_selectButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 20000)); // closed and released
  EXPECT_EQ(fields(), QStringList({"10.0.0.3", "5446", "admin", "pw3"}));
  EXPECT_FALSE(menu.siteEntry().isSiteEntryOpened());
  EXPECT_FALSE(menu.siteEntry().IsSelected());
  EXPECT_EQ(menu.siteEntry().SiteEntryOwner(), nullptr);
  EXPECT_EQ(menu.siteEntry().Name(), "Shop"); // kept by the menu, not handed over
}

TEST_F(SiteEntryWindowTest, SelectWithoutARowEmptiesTheFields) {
  SiteEntryWindow *w = openFromButton();
  ASSERT_NE(w, nullptr);
  w->dialog().form().m_tableView->clearSelection();
  QTest::mouseClick(w->dialog().form().m_selectButton, Qt::LeftButton);
  EXPECT_EQ(fields(), QStringList({"", "", "", ""}));
}

// While the asking window connects or is connected, its fields take no row: Select is disabled
// and says why; once the window is disconnected, Select fills its fields again.
TEST_F(SiteEntryWindowTest, SelectIsOfferedOnlyWhileTheOwnerIsNotConnected) {
  SiteEntryWindow *w = openFromButton();
  ASSERT_NE(w, nullptr);
  QPushButton *select = w->dialog().form().m_selectButton;
  EXPECT_TRUE(select->isEnabled());
  EXPECT_TRUE(select->toolTip().isEmpty());
  // A session is being set up meanwhile: its connect is never answered.
  test::UnansweringListener listener;
  const QString port = QString::number(listener.port());
  dlg->setConnInfo("127.0.0.1", port, "admin", "1111");
  dlg->connectButtonPressed();
  ASSERT_TRUE(dlg->session().status().active());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !select->isEnabled(); }, 20000));
  EXPECT_EQ(select->toolTip(), SiteEntryDialog::kSelectWhileConnected);
  w->dialog().form().m_tableView->selectRow(7);
  w->dialog().onSelectButtonPressed(); // as a click that came in before the button followed
  EXPECT_EQ(menu.siteEntry().siteEntryWindow(), w) << "the list stays open";
  EXPECT_EQ(fields(), QStringList({"127.0.0.1", port, "admin", "1111"}));

  dlg->connectButtonPressed(); // Disconnect
  ASSERT_TRUE(QTest::qWaitFor([&] { return select->isEnabled(); }, 20000));
  EXPECT_TRUE(select->toolTip().isEmpty());
  QPointer<SiteEntryWindow> alive(w);
  QTest::mouseClick(select, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 20000));
  EXPECT_EQ(fields(), QStringList({"depot.example.net", "80", "viewer", "pw7"}));
}

TEST_F(SiteEntryWindowTest, CloseButtonAfterEditingSavesButChangesNoField) {
  SiteEntryWindow *w = openFromButton();
  ASSERT_NE(w, nullptr);
  QTableView *table = w->dialog().form().m_tableView;
  table->selectRow(7);
  // Rename row 7 by typing; the second edit is still open when the window closes.
  const QModelIndex name = table->model()->index(7, 0);
  table->setCurrentIndex(name);
  table->edit(name);
  auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Depot North");
  QTest::keyClick(editor, Qt::Key_Return);
  const QModelIndex pw = table->model()->index(7, 4);
  table->setCurrentIndex(pw);
  table->edit(pw);
  auto *pwEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(pwEditor, nullptr);
  EXPECT_EQ(pwEditor->echoMode(), QLineEdit::Password);
  EXPECT_EQ(pwEditor->text(), "pw7"); // the real password, hidden, not the stars
  pwEditor->selectAll();
  QTest::keyClicks(pwEditor, "newpass");

  w->close(); // the close button's path
  EXPECT_EQ(fields(), QStringList({"192.168.9.9", "5445", "admin", "1111"}));
  EXPECT_FALSE(menu.siteEntry().isSiteEntryOpened());

  SiteEntryController saved(store, path);
  saved.onOpen();
  EXPECT_EQ(saved.getEntryResult(7),
            QStringList({"Depot North", "depot.example.net", "80", "viewer", "newpass"}));
  EXPECT_EQ(saved.value(3, 0), "Shop");
}

TEST_F(SiteEntryWindowTest, ASecondOpenRequestKeepsTheOneWindow) {
  SiteEntryWindow *w = openFromButton();
  ASSERT_NE(w, nullptr);
  menu.siteEntry().setSiteEntryOpened(true);
  EXPECT_EQ(menu.siteEntry().siteEntryWindow(), w);
  int lists = 0;
  for (QWidget *top : QApplication::topLevelWidgets())
    lists += qobject_cast<SiteEntryWindow *>(top) != nullptr && top->isVisible() ? 1 : 0;
  EXPECT_EQ(lists, 1);
}

TEST_F(SiteEntryWindowTest, ListOpenedFromTheWindowFillsNobody) {
  // A list opened from the button and closed without Select must not leave its owner behind
  // for the next list, which is opened with no owner.
  SiteEntryWindow *first = openFromButton();
  ASSERT_NE(first, nullptr);
  first->close();
  ASSERT_TRUE(window->modalSiteEntry());
  SiteEntryWindow *second = menu.siteEntry().siteEntryWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(menu.siteEntry().SiteEntryOwner(), nullptr);
  second->dialog().form().m_tableView->selectRow(3);
  QTest::mouseClick(second->dialog().form().m_selectButton, Qt::LeftButton);
  EXPECT_EQ(fields(), QStringList({"192.168.9.9", "5445", "admin", "1111"}));
}

TEST_F(SiteEntryWindowTest, FailedSaveIsShownToTheUser) {
  // The folder of the list cannot be made: a file stands where it would go.
  MainMenu blocked(store, path + "/sub/siteEntry.ndi");
  blocked.entryButtonPressed(*dlg, false);
  SiteEntryWindow *w = blocked.siteEntry().siteEntryWindow();
  ASSERT_NE(w, nullptr);
  QString reported;
  QObject::connect(w, &SiteEntryWindow::saveFailed, [&](const QString &m) { reported = m; });
  w->close();
  EXPECT_TRUE(reported.startsWith("The site list could not be saved: ")) << reported.toStdString();
  QMessageBox *alert = nullptr;
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
      alert = box;
  }
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), reported);
  alert->close();
}

} // namespace
} // namespace dvr
