// The application menu and the windows' toolbar, offscreen: independent live and playback windows
// from "New Window", "Search Window", the toolbar's "Live" and "Playback" items and the live
// window's "Playback" button, the toolbar's default set, closing a connected playback window, and
// the site list opened from the menu with no owner.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_entry_window.h"
#include "app/toolbar_delegate.h"
#include "live/main_dialog.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "playback_core/playback_session.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <algorithm>

#include <gtest/gtest.h>

namespace dvr {
namespace {

// Each test gets its own folder, credential store and menu. Windows the tests open are noted here
// so that TearDown can close them even when an assertion ends the test early.
class MainMenuTest : public ::testing::Test {
protected:
  // A window that a test closed itself may already be deleted. Its QPointer is then null and the
  // entry is skipped.
  void TearDown() override {
    for (QPointer<MainWindow> &w : windows) {
      if (w)
        w->close();
    }
    for (QPointer<SearchWindow> &w : searchWindows) {
      if (w)
        w->close();
    }
    // One turn of the event loop lets deletions deferred by close() happen now, while the menu,
    // store and folder still exist. They are destroyed only after TearDown returns.
    QTest::qWait(0);
  }
  // Returns its argument, so a window can be opened and noted in one expression.
  MainWindow *track(MainWindow *w) {
    windows.push_back(w);
    return w;
  }
  // Keeps every open window for the tear-down, including those a trigger opened.
  void trackAll() {
    // A triggered action hands back no pointer to the window it opened, so new windows are looked
    // for among the application's top-level widgets. The cast filters out other widgets, and the
    // find keeps a window from being noted twice when this runs again.
    for (QWidget *top : QApplication::topLevelWidgets()) {
      if (auto *mw = qobject_cast<MainWindow *>(top);
          mw && std::find(windows.begin(), windows.end(), mw) == windows.end())
        track(mw);
      if (auto *sw = qobject_cast<SearchWindow *>(top);
          sw && std::find(searchWindows.begin(), searchWindows.end(), sw) == searchWindows.end())
        searchWindows.push_back(sw);
    }
  }
  // Matches the exact text one level deep and returns the first hit, or null if there is none. It
  // relies on each menu bar entry having a menu.
  static QAction *menuItem(QMainWindow &w, const QString &text) {
    for (QAction *menuAction : w.menuBar()->actions()) {
      for (QAction *a : menuAction->menu()->actions()) {
        if (a->text() == text)
          return a;
      }
    }
    return nullptr;
  }
  // A closed window can stay among the top-level widgets until its deferred deletion runs, so only
  // visible ones count. The count covers the whole application, which is why tests compare it with
  // a number taken beforehand.
  int playbackWindows() const {
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
      n += qobject_cast<SearchWindow *>(top) != nullptr && top->isVisible() ? 1 : 0;
    return n;
  }
  int liveWindows() const {
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
      n += qobject_cast<MainWindow *>(top) != nullptr && top->isVisible() ? 1 : 0;
    return n;
  }

  // The order matters: the menu's initializer uses the folder's path and the store, so both must
  // be declared first. Destruction runs in reverse, so the menu goes before them.
  test::TempFolder folder;
  MemoryCredentialStore store;
  MainMenu menu{store, QString::fromStdString(folder.path()) + "/siteEntry.ndi"};
  // QPointer turns null when its window is deleted, so entries never dangle and need not be
  // removed.
  std::vector<QPointer<MainWindow>> windows;
  std::vector<QPointer<SearchWindow>> searchWindows;
};

TEST_F(MainMenuTest, NewWindowTwiceGivesTwoIndependentLiveWindows) {
  const int before = liveWindows();
  MainWindow *a = track(menu.newWindow());
  MainWindow *b = track(menu.newWindow());
  EXPECT_NE(a, b);
  // Two distinct session objects, compared by address, so connecting one window cannot act on the
  // other's session.
  EXPECT_NE(&a->dialog()->session(), &b->dialog()->session());
  EXPECT_EQ(liveWindows(), before + 2);
  a->dialog()->setConnInfo("10.0.0.1", "5445", "admin", "x");
  EXPECT_NE(b->dialog()->form().m_textField_IPDNS->text(), "10.0.0.1");
  a->close();
  // Holds straight after close() with no event loop turn, because the closed window is hidden at
  // once.
  EXPECT_EQ(liveWindows(), before + 1);
}

TEST_F(MainMenuTest, ClosingAConnectedWindowTearsItsSessionDown) {
  test::EmulatorProcess emulator(
      {"--channels", "2", "--width", "176", "--height", "144", "--web-port", "0"});
  ASSERT_GT(emulator.port(), 0);
  MainWindow *w = track(menu.newWindow());
  // A second window, never connected, shows that closing the first ends neither the application
  // nor its other windows.
  MainWindow *other = track(menu.newWindow());
  w->dialog()->setConnInfo("127.0.0.1", QString::number(emulator.port()), "admin", "1111");
  w->dialog()->connectButtonPressed();
  RecorderSession &session = w->dialog()->session();
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.status().connected(); }, 10000));
  w->close();
  // Read before the event loop runs again: the session belongs to the closed window, so a wait
  // placed above these checks could leave the reference dangling.
  EXPECT_FALSE(session.status().active());
  EXPECT_FALSE(session.isCommThreadRunning());
  // Goes over every channel slot, not just the two the emulator was started with.
  for (int ch = 0; ch < kMaxChannels; ++ch)
    EXPECT_FALSE(session.channelConnected(ch));
  EXPECT_TRUE(other->isVisible()) << "the other window lives on";
}

TEST_F(MainMenuTest, ToolbarShowsPlaybackThenLiveAtTheRightEndAndEachOpensItsWindow) {
  // The order is part of the check, since QStringList compares element by element.
  EXPECT_EQ(ToolbarDelegate::toolbarAllowedItemIdentifiers(),
            QStringList({"playback", "live", "flexible-space", "space", "separator"}));
  EXPECT_EQ(ToolbarDelegate::toolbarDefaultItemIdentifiers(),
            QStringList({"flexible-space", "playback", "live"}));
  MainWindow *w = track(menu.newWindow());
  auto *toolbar = w->findChild<QToolBar *>("toolbar");
  ASSERT_NE(toolbar, nullptr);
  const QList<QAction *> items = toolbar->actions();
  ASSERT_EQ(items.size(), 3);
  QWidget *gap = toolbar->widgetForAction(items[0]); // the flexible space pushes the items right
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(items[1]->text(), "Playback");
  EXPECT_EQ(items[2]->text(), "Live");

  struct Case {
    QAction *item;
    int live, playback; // windows it adds
  };
  // Each case checks both counts, so an item that opens the wrong kind of window fails too. Live
  // must add 1 and 0, Playback 0 and 1. The counts are taken anew per case, so the live window
  // from the first pass is already in the second pass's baseline.
  for (const Case &c : {Case{items[2], 1, 0}, Case{items[1], 0, 1}}) {
    const int liveBefore = liveWindows();
    const int playbackBefore = playbackWindows();
    c.item->trigger();
    EXPECT_EQ(liveWindows(), liveBefore + c.live) << c.item->text().toStdString();
    EXPECT_EQ(playbackWindows(), playbackBefore + c.playback) << c.item->text().toStdString();
    trackAll();
  }
}

TEST_F(MainMenuTest, SearchWindowTwiceGivesTwoIndependentPlaybackWindowsWithTheMenuAndToolbar) {
  MainWindow *live = track(menu.newWindow());
  QAction *search = menuItem(*live, "Search Window");
  ASSERT_NE(search, nullptr);
  const int before = playbackWindows();
  search->trigger();
  search->trigger();
  EXPECT_EQ(playbackWindows(), before + 2);
  trackAll();
  ASSERT_GE(searchWindows.size(), 2u);
  // The last two entries are different windows, as trackAll() adds none twice. Which of them
  // becomes a does not matter, because the checks hold for either.
  SearchWindow *a = searchWindows[searchWindows.size() - 2];
  SearchWindow *b = searchWindows.back();
  EXPECT_NE(&a->dialog()->session(), &b->dialog()->session());
  a->dialog()->setConnInfo("10.0.0.1", "5445", "admin", "x");
  EXPECT_NE(b->dialog()->form().m_textField_IPDNS->text(), "10.0.0.1");
  EXPECT_NE(menuItem(*a, "New Window"), nullptr) << "the playback window has the same menu";
  EXPECT_NE(a->findChild<QToolBar *>("toolbar"), nullptr);
  // Filling in the connection fields does not connect, so the title still says so.
  EXPECT_EQ(a->windowTitle(), "DVR Playback - Not Connected");
}

TEST_F(MainMenuTest, TheLiveWindowsPlaybackButtonOpensAPlaybackWindowForTheSameRecorder) {
  MainWindow *live = track(menu.newWindow());
  live->dialog()->setConnInfo("10.0.0.7", "6000", "viewer", "secret");
  const int before = playbackWindows();
  // A real click on the button, so its wiring to the menu is tested along with the opening of the
  // window.
  QTest::mouseClick(live->dialog()->form().m_searchButton, Qt::LeftButton);
  EXPECT_EQ(playbackWindows(), before + 1);
  trackAll();
  ASSERT_FALSE(searchWindows.empty());
  const Ui::Window &f = searchWindows.back()->dialog()->form();
  EXPECT_EQ(f.m_textField_IPDNS->text(), "10.0.0.7");
  EXPECT_EQ(f.m_textField_Port->text(), "6000");
  EXPECT_EQ(f.m_textField_ID->text(), "viewer");
  EXPECT_NE(f.m_textField_Pwd->text(), "secret") << "the password is not handed over";
}

TEST_F(MainMenuTest, ClosingAConnectedPlaybackWindowTearsItsSessionDown) {
  test::EmulatorProcess emulator(
      {"--channels", "2", "--width", "64", "--height", "48", "--web-port", "0"});
  ASSERT_GT(emulator.port(), 0);
  SearchWindow *w = menu.search();
  MainWindow *other = track(menu.newWindow());
  w->dialog()->setConnInfo("127.0.0.1", QString::number(emulator.port()), "admin", "1111");
  w->dialog()->connectButtonPressed();
  PlaybackSession &session = w->dialog()->playbackSession();
  // Waits for the button's text and not the session's state, so the window itself has learned of
  // the connection before it is closed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w->dialog()->form().m_connectButton->text() == "Disconnect"; }, 10000));
  // Taken before close() so that the deletion can be observed: w itself would dangle afterwards.
  QPointer<SearchWindow> guard(w);
  w->close();
  EXPECT_FALSE(session.recorder().status().active());
  for (int ch = 0; ch < kMaxChannels; ++ch)
    EXPECT_FALSE(session.recorder().channelConnected(ch));
  // Runs the deferred deletion. The session goes with its window, so it must not be touched below
  // this line.
  QTest::qWait(0);
  EXPECT_TRUE(guard.isNull()) << "the closed window goes away";
  EXPECT_TRUE(other->isVisible()) << "the other window lives on";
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
  // Opened from the menu, the list has no window to hand a chosen site to.
  EXPECT_EQ(menu.siteEntry().SiteEntryOwner(), nullptr);
  list->close();
  // The menu's controller forgets the list as soon as it closes, without waiting for the event
  // loop.
  EXPECT_EQ(menu.siteEntry().siteEntryWindow(), nullptr);
}

// "Reconnect Automatically" in any window's File menu: on at first, every open live and playback
// window follows a change, a window opened later starts with it, and it is remembered.
TEST_F(MainMenuTest, ReconnectAutomaticallyIsOneRememberedPreferenceForEveryWindow) {
  MainWindow *live = track(menu.newWindow());
  SearchWindow *playback = menu.search();
  // Added by hand, as track() takes live windows only.
  searchWindows.push_back(playback);
  QAction *item = menuItem(*live, "Reconnect Automatically");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_TRUE(item->isChecked()) << "on unless turned off";
  EXPECT_TRUE(live->dialog()->autoReconnect());
  EXPECT_TRUE(playback->dialog()->autoReconnect());

  // setChecked() emits toggled but not triggered, so these checks also need the preference to
  // follow the toggled state.
  item->setChecked(false);
  EXPECT_FALSE(live->dialog()->autoReconnect());
  EXPECT_FALSE(playback->dialog()->autoReconnect());
  MainWindow *later = track(menu.newWindow());
  EXPECT_FALSE(later->dialog()->autoReconnect());
  EXPECT_FALSE(menuItem(*later, "Reconnect Automatically")->isChecked());

  // Remembered: a new menu over the same settings file starts with it off.
  MainMenu again{store, QString::fromStdString(folder.path()) + "/siteEntry.ndi"};
  // This window belongs to the local menu, which is destroyed when the test body ends, before
  // TearDown could close it.
  MainWindow *next = track(again.newWindow());
  EXPECT_FALSE(next->dialog()->autoReconnect());
  menuItem(*next, "Reconnect Automatically")->setChecked(true);
  EXPECT_TRUE(next->dialog()->autoReconnect());
  // The window goes before the menu it was made by.
  next->close();
  // Deletes the closed window now instead of at a later event loop turn, when the local menu would
  // be gone. Its tracked QPointer becomes null, so TearDown passes over it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace dvr
