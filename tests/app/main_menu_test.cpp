// The application menu and the live window's toolbar, offscreen: independent live windows from
// "New Window" and from the toolbar's "Live" item, the toolbar's default set, and the site list
// opened from the menu with no owner.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_entry_window.h"
#include "app/toolbar_delegate.h"
#include "live/main_dialog.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace dvr {
namespace {

class MainMenuTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (QPointer<MainWindow> &w : windows) {
      if (w)
        w->close();
    }
    QTest::qWait(0);
  }
  MainWindow *track(MainWindow *w) {
    windows.push_back(w);
    return w;
  }
  int liveWindows() const {
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
      n += qobject_cast<MainWindow *>(top) != nullptr && top->isVisible() ? 1 : 0;
    return n;
  }

  test::TempFolder folder;
  MemoryCredentialStore store;
  MainMenu menu{store, QString::fromStdString(folder.path()) + "/siteEntry.ndi"};
  std::vector<QPointer<MainWindow>> windows;
};

TEST_F(MainMenuTest, NewWindowTwiceGivesTwoIndependentLiveWindows) {
  const int before = liveWindows();
  MainWindow *a = track(menu.newWindow());
  MainWindow *b = track(menu.newWindow());
  EXPECT_NE(a, b);
  EXPECT_NE(&a->dialog()->session(), &b->dialog()->session());
  EXPECT_EQ(liveWindows(), before + 2);
  a->dialog()->setConnInfo("10.0.0.1", "5445", "admin", "x");
  EXPECT_NE(b->dialog()->form().m_textField_IPDNS->text(), "10.0.0.1");
  a->close();
  EXPECT_EQ(liveWindows(), before + 1);
}

TEST_F(MainMenuTest, ClosingAConnectedWindowTearsItsSessionDown) {
  test::EmulatorProcess emulator(
      {"--channels", "2", "--width", "176", "--height", "144", "--web-port", "0"});
  ASSERT_GT(emulator.port(), 0);
  MainWindow *w = track(menu.newWindow());
  MainWindow *other = track(menu.newWindow());
  w->dialog()->setConnInfo("127.0.0.1", QString::number(emulator.port()), "admin", "1111");
  w->dialog()->connectButtonPressed();
  LiveSession &session = w->dialog()->session();
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.isConnected(); }, 10000));
  w->close();
  EXPECT_FALSE(session.isConnected());
  EXPECT_FALSE(session.isCommThreadRunning());
  for (const auto &sock : session.m_socks) EXPECT_EQ(sock.load(), -1);
  EXPECT_TRUE(other->isVisible()) << "the other window lives on";
}

TEST_F(MainMenuTest, ToolbarShowsLiveAtTheRightEndAndItOpensAWindow) {
  EXPECT_EQ(ToolbarDelegate::toolbarAllowedItemIdentifiers(),
            QStringList({"playback", "live", "flexible-space", "space", "separator"}));
  EXPECT_EQ(ToolbarDelegate::toolbarDefaultItemIdentifiers(),
            QStringList({"flexible-space", "live"}));
  MainWindow *w = track(menu.newWindow());
  auto *toolbar = w->findChild<QToolBar *>("toolbar");
  ASSERT_NE(toolbar, nullptr);
  const QList<QAction *> items = toolbar->actions();
  ASSERT_EQ(items.size(), 2);
  QWidget *gap = toolbar->widgetForAction(items[0]); // the flexible space pushes Live right
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(items[1]->text(), "Live");
  for (QAction *a : items)
    EXPECT_NE(a->text(), "Playback"); // no item that would open nothing

  const int before = liveWindows();
  items[1]->trigger();
  EXPECT_EQ(liveWindows(), before + 1);
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (auto *mw = qobject_cast<MainWindow *>(top); mw && mw != w)
      track(mw);
  }
}

TEST_F(MainMenuTest, SiteListFromTheMenuHasNoOwner) {
  MainWindow *w = track(menu.newWindow());
  QAction *sites = nullptr;
  for (QAction *menuAction : w->menuBar()->actions()) {
    for (QAction *a : menuAction->menu()->actions()) {
      if (a->text() == "Site List...")
        sites = a;
    }
  }
  ASSERT_NE(sites, nullptr);
  sites->trigger();
  SiteEntryWindow *list = menu.siteEntry().siteEntryWindow();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(menu.siteEntry().SiteEntryOwner(), nullptr);
  list->close();
  EXPECT_EQ(menu.siteEntry().siteEntryWindow(), nullptr);
}

} // namespace
} // namespace dvr
