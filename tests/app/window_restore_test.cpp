// Restored windows: the remembered file read back with its bad entries left out, a quit with two
// windows reopening both with their layouts and recorders (and reconnecting on request, with the
// password from the site list's store), a window closed early being forgotten, and the real
// dvr-client remembering its window on SIGTERM (started with Qt's options) and --no-restore.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/program_process.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_entry_controller.h"
#include "app/wall/wall_view.h"
#include "app/wall/wall_window.h"
#include "app/window_restore.h"
#include "live/main_dialog.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "protocol/live_session.h"
#include "protocol/settings.h"
#include "support/emulator_process.h"
#include "ui_SearchWindow.h"
#include "ui_Window.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace dvr {
namespace {

// Builds the records both file tests save. The kind is left at its default, which the first test
// expects to read back as "live". A braced LiveViewState lists layout, group, the layout and group
// to return to, and the selected channel, then the recorder's address, port and ID, and ends with
// the tour seconds.
SavedWindow window(LiveViewState live, QByteArray geometry = {}) {
  SavedWindow w;
  w.live = std::move(live);
  w.geometry = std::move(geometry);
  return w;
}

TEST(WindowRestoreFile, WindowsComeBackAsTheyWereSaved) {
  test::TempFolder folder;
  QSettings settings(QString::fromStdString(folder.path()) + "/w.conf", QSettings::IniFormat);
  // The two records differ in every field, so values swapped between entries or fields would show.
  // Groups and channels count from 0: nine tiles in group 1 start at channel 9, which puts
  // selected channel 12 inside that group.
  const std::vector<SavedWindow> saved = {
      window({9, 1, 16, 0, 12, "10.0.0.5", 5445, "admin", true, false, 0}, "geometry-a"),
      window({1, 5, 4, 2, 5, "cam.example", 80, "op", false, true, 30}),
  };
  saveWindows(settings, saved);
  // A second QSettings on the same file name does the reading, so the result does not depend on
  // state kept in the object that wrote it.
  QSettings reread(settings.fileName(), QSettings::IniFormat);
  const std::vector<SavedWindow> back = loadWindows(reread);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].kind, "live");
    EXPECT_EQ(back[i].geometry, saved[i].geometry);
    EXPECT_EQ(back[i].live, saved[i].live) << i;
  }
  // Two entries are in the file at this point. Saving one must leave a list of one, with no second
  // entry from the longer list still readable.
  saveWindows(reread, {saved[1]});
  EXPECT_EQ(loadWindows(reread).size(), 1u) << "a new list replaces the old one";

  // A playback window keeps its kind beside the live ones.
  SavedWindow playback = window({4, 2, 16, 0, 9, "10.0.0.6", 5445, "viewer", true, false, 0});
  playback.kind = "playback";
  saveWindows(reread, {saved[0], playback});
  const std::vector<SavedWindow> both = loadWindows(reread);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].kind, "live");
  EXPECT_EQ(both[1].kind, "playback");
  EXPECT_EQ(both[1].live, playback.live);
}

TEST(WindowRestoreFile, BadEntriesAreLeftOut) {
  // Each case spoils one stored rule of an otherwise valid entry. The limits follow from 16
  // channels counted from 0: four tiles allow groups 0 to 3, so group 4 would start at channel 16,
  // and a selectedChannel of 16 is the seventeenth.
  const std::vector<std::pair<const char *, std::function<void(QSettings &)>>> cases = {
      {"unknown kind", [](QSettings &s) { s.setValue("kind", "playback-v9"); }},
      {"no layout of ours", [](QSettings &s) { s.setValue("layout", 5); }},
      {"group past the layout's", [](QSettings &s) { s.setValue("group", 4); }},
      {"negative group", [](QSettings &s) { s.setValue("group", -1); }},
      {"return to the single tile", [](QSettings &s) { s.setValue("previousLayout", 1); }},
      {"channel 17", [](QSettings &s) { s.setValue("selectedChannel", 16); }},
      {"port", [](QSettings &s) { s.setValue("port", 70000); }},
      {"address past the field", [](QSettings &s) { s.setValue("address", QString(260, 'a')); }},
      {"ID past the field", [](QSettings &s) { s.setValue("id", QString(130, QChar(0x00e9))); }},
      {"tour", [](QSettings &s) { s.setValue("tourSeconds", 3601); }},
      {"not a number", [](QSettings &s) { s.setValue("layout", "four"); }},
      {"a touring playback window",
       [](QSettings &s) {
         s.setValue("kind", "playback");
         s.setValue("tourSeconds", 10);
       }},
  };
  for (const auto &[name, spoil] : cases) {
    test::TempFolder folder;
    QSettings settings(QString::fromStdString(folder.path()) + "/w.conf", QSettings::IniFormat);
    // A valid record at the edge of the ranges: four tiles in group 3 show channels 12 to 15, and
    // 13 is selected. Two copies are saved so that one can be spoiled while the other shows that
    // its neighbour survives.
    const SavedWindow good = window({4, 3, 16, 0, 13, "10.0.0.5", 5445, "admin"});
    saveWindows(settings, {good, good});
    // The size is passed because QSettings would otherwise work it out from the highest index
    // written. Only index 0 is touched here, so the array would shrink to one entry and the intact
    // second one would no longer be read.
    settings.beginWriteArray("windows", 2);
    settings.setArrayIndex(0);
    // Overwrites just the keys the case names; the others at index 0 keep their good values, so
    // the entry can be rejected only for the spoiled ones.
    spoil(settings);
    settings.endArray();
    const std::vector<SavedWindow> back = loadWindows(settings);
    ASSERT_EQ(back.size(), 1u) << name;
    EXPECT_EQ(back[0].live, good.live) << name;
  }

  test::TempFolder folder;
  QSettings many(QString::fromStdString(folder.path()) + "/w.conf", QSettings::IniFormat);
  // Five more than the limit go in and exactly the limit comes back. The check covers saving and
  // loading together and does not say which of them cuts the list. It also needs a default
  // LiveViewState to count as a valid entry.
  saveWindows(many, std::vector<SavedWindow>(kMaxRestoredWindows + 5, window({})));
  EXPECT_EQ(loadWindows(many).size(), size_t(kMaxRestoredWindows));
}

// Each test closes its windows while their menu still exists: a window reports its close to it.
class RestoreWindows : public ::testing::Test {
protected:
  // A test hands this same path to the site list and to both of its menus, the one that quits and
  // the one that restores, which is how the second finds what the first left behind.
  QString siteFile() const { return QString::fromStdString(folder.path()) + "/siteEntry.ndi"; }
  // Searches the first menu of the window's menu bar for an exact label. Callers use the result
  // without a null check, so the text here and the label in the menu have to change together.
  static QAction *fileAction(MainWindow &w, const QString &text) {
    for (QAction *a : w.menuBar()->actions().first()->menu()->actions()) {
      if (a->text() == text)
        return a;
    }
    return nullptr;
  }
  // Runs the posted work of the closes: the menu settles which windows were the last.
  static void settle() {
    // Several passes, because handling one posted event can post another that also has to run
    // before the test looks at the result.
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
  }

  test::TempFolder folder;
  // Outlives every menu and site list in a test, so a password saved through the list is still
  // there for the menu that restores the windows.
  MemoryCredentialStore store;
};

TEST_F(RestoreWindows, AQuitWithTwoWindowsReopensBothWithTheirLayoutsAndRecorders) {
  test::EmulatorProcess emulator(
      {"--channels", "2", "--width", "64", "--height", "48", "--fps", "5", "--web-port", "0"});
  ASSERT_GT(emulator.port(), 0);
  const QString port = QString::number(emulator.port());
  {
    // The emulator is on the site list, with its password in the store.
    SiteEntryController list(store, siteFile());
    // Rows are edited between onOpen and onClose, and the result of onClose tells whether the list
    // was stored. The five columns are name, address, port, ID and password.
    list.onOpen();
    for (int k = 0; k < 5; ++k)
      list.setValue(7, k, QStringList{"yard", "127.0.0.1", port, "admin", "1111"}[k]);
    ASSERT_TRUE(list.onClose().ok());
  }

  // Both passes use the same files, so the second also shows that a new Quit replaces the list
  // left by the first: two windows come back, not four.
  for (const bool reconnect : {true, false}) {
    {
      MainMenu menu(store, siteFile());
      MainWindow *a = menu.newWindow();
      MainWindow *b = menu.newWindow();
      a->resize(1100, 700);
      a->dialog()->setConnInfo("127.0.0.1", port, "admin", "1111");
      a->dialog()->setSplitMode(9, 0, 0);
      // The nine-tile layout is chosen twice, and group 1 is expected after the restore. That
      // group starts at channel 9, so it holds channel 12, selected next (12 / 9 = 1).
      a->dialog()->setSplitMode(9, 0, 0);
      a->dialog()->setSelectChannel(12);
      a->dialog()->connectButtonPressed();
      // The recorder must be connected before Quit, since only a window that was connected is
      // expected to reconnect later.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return a->dialog()->session().state() == SessionState::AllChannelsPlaying; },
          10000));
      b->dialog()->setConnInfo("10.0.0.9", "6000", "op", "secret");
      b->dialog()->setSplitMode(4, 0, 0);
      b->dialog()->showGroup(2);
      // Goes from group 2 of the four-tile layout to channel 5 alone. Channel 5 by itself would
      // belong to group 1 of four tiles (5 / 4 = 1), so the return group of 2 set below can only
      // come back if it was saved, not worked out again from the channel.
      b->dialog()->setSplitMode(1, 5, 0);
      b->dialog()->setPrevGroupCount(2);
      // The preference is set through one window's menu and Quit is chosen from the other's, so
      // neither may depend on the window it was used from.
      fileAction(*a, "Reconnect Restored Windows")->setChecked(reconnect);
      fileAction(*b, "Quit")->trigger();
      settle();
      EXPECT_TRUE(menu.openWindows().empty());
    }

    MainMenu again(store, siteFile());
    EXPECT_EQ(again.restoreWindows(), 2) << "reconnect " << reconnect;
    const std::vector<MainWindow *> open = again.openWindows();
    // Checked by hand instead of with ASSERT_EQ, which would return at once and destroy the menu
    // while its windows were still open. They are closed and settled first.
    if (open.size() != 2u) {
      ADD_FAILURE() << open.size() << " windows came back";
      for (MainWindow *w : open)
        w->close();
      settle();
      return;
    }
    // Windows are expected back in the order they were opened, so index 0 is the connected one.
    Main_Dialog &a = *open[0]->dialog();
    Main_Dialog &b = *open[1]->dialog();
    EXPECT_EQ(open[0]->size(), QSize(1100, 700));
    const LiveViewState as = a.viewState();
    EXPECT_EQ(as.layout, 9);
    EXPECT_EQ(as.group, 1);
    EXPECT_EQ(as.selected, 12);
    EXPECT_EQ(as.address, "127.0.0.1");
    EXPECT_EQ(as.port, emulator.port());
    EXPECT_EQ(as.id, "admin");
    EXPECT_EQ(a.form().m_textField_Pwd->text(), "1111") << "from the site list's store";
    const LiveViewState bs = b.viewState();
    EXPECT_EQ(bs.layout, 1);
    EXPECT_EQ(bs.group, 5);
    EXPECT_EQ(bs.prevLayout, 4);
    EXPECT_EQ(bs.prevGroup, 2);
    EXPECT_EQ(bs.address, "10.0.0.9");
    EXPECT_EQ(bs.port, 6000);
    EXPECT_EQ(bs.id, "op");
    EXPECT_EQ(b.form().m_textField_Pwd->text(), QString::fromStdString(settings().defaultPassword))
        << "no site-list entry: the password a new window holds, never the one typed before";
    // The single-tile layout has to show the tile of channel 5 itself, not merely report group 5.
    EXPECT_TRUE(b.tile(5)->isVisible());

    if (reconnect) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return a.connectionState() == "Connected"; }, 10000))
          << a.connectionState().toStdString();
    } else {
      // A reconnect would need the event loop to run before it showed. Half a second of events
      // gives an unwanted one time to appear; checking at once could pass too early.
      QTest::qWait(500);
      EXPECT_EQ(a.connectionState(), "Not Connected");
    }
    EXPECT_EQ(b.connectionState(), "Not Connected") << "it was not connected";
    for (MainWindow *w : open)
      w->close();
    settle();
  }
}

// A live and a playback window, each with its layout and recorder, come back from a Quit as the
// kinds they were; the playback window's password comes from the site list's store as well.
TEST_F(RestoreWindows, AQuitWithALiveAndAPlaybackWindowReopensBoth) {
  test::EmulatorProcess emulator({"--channels", "2", "--width", "64", "--height", "48", "--fps",
                                  "5", "--web-port", "0", "--recorded-days", "2014-03:5"});
  ASSERT_GT(emulator.port(), 0);
  const QString port = QString::number(emulator.port());
  {
    SiteEntryController list(store, siteFile());
    list.onOpen();
    for (int k = 0; k < 5; ++k)
      list.setValue(3, k, QStringList{"archive", "127.0.0.1", port, "admin", "1111"}[k]);
    ASSERT_TRUE(list.onClose().ok());
  }
  {
    MainMenu menu(store, siteFile());
    MainWindow *live = menu.newWindow();
    // This recorder is not on the site list, and its password is a distinctive word that the end
    // of the test searches for in the settings file.
    live->dialog()->setConnInfo("10.0.0.9", "6000", "op", "secret");
    live->dialog()->setSplitMode(9, 0, 0);
    SearchWindow *playback = menu.search();
    playback->resize(1120, 780);
    playback->dialog()->setConnInfo("127.0.0.1", port, "admin", "1111");
    playback->dialog()->setSplitMode(4, 0, 0);
    playback->dialog()->showGroup(1);
    // Channel 5 lies in group 1 of the four-tile layout, which covers channels 4 to 7, so the
    // saved group and selection agree.
    playback->dialog()->setSelectChannel(5);
    playback->dialog()->connectButtonPressed();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return playback->dialog()->session().state() == SessionState::AllChannelsPlaying; },
        10000));
    // Set from the live window's menu, yet it is the playback window that has to reconnect: the
    // preference is shared by both kinds.
    fileAction(*live, "Reconnect Restored Windows")->setChecked(true);
    fileAction(*live, "Quit")->trigger();
    settle();
    EXPECT_TRUE(menu.openWindows().empty());
    EXPECT_TRUE(menu.openSearchWindows().empty());
  }

  MainMenu again(store, siteFile());
  EXPECT_EQ(again.restoreWindows(), 2);
  const std::vector<MainWindow *> lives = again.openWindows();
  const std::vector<SearchWindow *> playbacks = again.openSearchWindows();
  // Used on the failure path and at the normal end, so no window outlives the menu it reports to.
  // The window pointers and the dialog reference taken below must not be used after it has run.
  const auto closeAll = [&] {
    for (MainWindow *w : lives)
      w->close();
    for (SearchWindow *w : playbacks)
      w->close();
    settle();
  };
  if (lives.size() != 1u || playbacks.size() != 1u) {
    ADD_FAILURE() << lives.size() << " live and " << playbacks.size() << " playback windows";
    closeAll();
    return;
  }
  const LiveViewState ls = lives[0]->dialog()->viewState();
  EXPECT_EQ(ls.layout, 9);
  EXPECT_EQ(ls.address, "10.0.0.9");
  EXPECT_EQ(ls.port, 6000);
  EXPECT_EQ(ls.id, "op");

  SearchDialog &p = *playbacks[0]->dialog();
  EXPECT_EQ(playbacks[0]->size(), QSize(1120, 780));
  const LiveViewState ps = p.viewState();
  EXPECT_EQ(ps.layout, 4);
  EXPECT_EQ(ps.group, 1);
  EXPECT_EQ(ps.selected, 5);
  EXPECT_EQ(ps.address, "127.0.0.1");
  EXPECT_EQ(ps.port, emulator.port());
  EXPECT_EQ(ps.id, "admin");
  EXPECT_EQ(p.form().m_textField_Pwd->text(), "1111") << "from the site list's store";
  // It was connected and the preference asks for it: it connects as a playback window.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return p.session().state() == SessionState::AllChannelsPlaying; }, 10000));
  // Being connected is not enough: the window must also reach its paused playback state, which a
  // live connection would not show.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return p.searchForm().m_textField_currPlaySpeed->text() == "Paused"; }, 5000));
  closeAll();

  // A password typed into a window never reaches the file.
  QFile file(again.settingsFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Searches the raw bytes, so the word would be found under any key. The windows have been closed
  // by now, which means the check also covers whatever their closing wrote.
  EXPECT_FALSE(file.readAll().contains("secret"));
}

TEST_F(RestoreWindows, AWindowClosedWhileOthersStayOpenIsForgotten) {
  {
    MainMenu menu(store, siteFile());
    MainWindow *early = menu.newWindow();
    MainWindow *last = menu.newWindow();
    // Different layouts tell the windows apart afterwards: a restored layout of 10 proves that the
    // survivor is the one closed last.
    early->dialog()->setSplitMode(4, 0, 0);
    last->dialog()->setSplitMode(10, 0, 0);
    early->close();
    // This has to run between the two closes. Without it the menu would settle both together, as
    // it does for a Quit, and the early window would count among the last ones and be remembered.
    settle();
    last->close(); // the last one: the program would end here
    settle();
  }
  MainMenu again(store, siteFile());
  EXPECT_EQ(again.restoreWindows(), 1);
  for (MainWindow *w : again.openWindows()) {
    EXPECT_EQ(w->dialog()->getSplitMode(), 10);
    w->close();
  }
  settle();
}

// The real program under the offscreen platform, in a home of its own.
TEST(RestoreProgram, RemembersItsWindowOnSigtermAndNoRestoreStartsClean) {
  test::TempFolder home;
  // The home and both XDG folders point into the temporary folder, so the runs share settings with
  // each other but not with the user. The log goes to stderr because the test follows the program
  // through that output.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},
      {"XDG_CONFIG_HOME", home.path() + "/config"},
      {"XDG_DATA_HOME", home.path() + "/data"},
      {"DVR_LOG_STDERR", "1"}};
  // Starts the program, waits until its log contains the given text, then sends SIGTERM. An exit
  // code of 0 shows that the signal led to an orderly end, since its default action would kill the
  // process. The log is returned only after the exit, so it includes the messages written while
  // shutting down.
  const auto run = [&](std::vector<std::string> args, const std::string &until) {
    args.insert(args.begin(), {DVR_CLIENT_PATH, "-platform", "offscreen"});
    test::ProgramProcess p(args, env, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_TRUE(
        p.waitForError([&](const std::string &err) { return err.find(until) != std::string::npos; },
                       std::chrono::seconds(30)))
        << p.err();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0) << p.err();
    return p.err();
  };
  // --no-restore affects only the start: this run must still remember its window on the way out,
  // which the next check looks for.
  const std::string first =
      run({"-qwindowgeometry", "1200x720+10+20", "--no-restore", "--layout", "4"}, "awakeFromNib");
  EXPECT_NE(first.find("remembered 1 window(s)"), std::string::npos) << first;

  const QString file = QString::fromStdString(home.path()) + "/config/dvr-client/dvr-client.conf";
  // Opens the file anew for each call, because the program, a separate process, rewrites it
  // between the calls.
  const auto remembered = [&file] {
    QSettings saved(file, QSettings::IniFormat);
    return loadWindows(saved);
  };
  const std::vector<SavedWindow> windows = remembered();
  ASSERT_EQ(windows.size(), 1u) << file.toStdString();
  EXPECT_EQ(windows[0].live.layout, 4);
  // The geometry is an opaque Qt byte array. Loading it into a plain window shows that Qt accepts
  // it and gives a rectangle to compare after the second run, without relying on the bytes being
  // equal.
  QMainWindow probe;
  EXPECT_TRUE(probe.restoreGeometry(windows[0].geometry));

  // The next start brings the window back as it was, and remembers it again on the way out.
  const std::string second = run({}, "restore: 1 window(s)");
  EXPECT_NE(second.find("remembered 1 window(s)"), std::string::npos) << second;
  const std::vector<SavedWindow> again = remembered();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].live, windows[0].live);
  QMainWindow probeAgain;
  EXPECT_TRUE(probeAgain.restoreGeometry(again[0].geometry));
  EXPECT_EQ(probeAgain.geometry(), probe.geometry());

  // A window is remembered at this point, so the absence of any restore message is due to the
  // option and not to an empty list.
  const std::string third = run({"--no-restore"}, "awakeFromNib");
  EXPECT_EQ(third.find("restore:"), std::string::npos) << third;
}

// A saved wall open at Quit comes back with its cells and its size; an unsaved one cannot.
TEST_F(RestoreWindows, ASavedWallOpenAtQuitComesBack) {
  {
    MainMenu menu(store, siteFile());
    WallWindow *saved = menu.newWall();
    saved->view().setLayout(*wall::WallLayout::grid(3, 3));
    ASSERT_TRUE(saved->view().dropSource(4, RecorderKey{"10.0.0.9", 6000, "op"}, 2));
    ASSERT_TRUE(saved->saveAs("Gate").ok());
    // The resize comes after saveAs, so the size has to be picked up when the window closes rather
    // than taken from the moment the wall was saved.
    saved->resize(900, 600);
    // Has no saved wall behind it, so it must not add to the count: two walls are open at Quit and
    // one is restored.
    WallWindow *unsaved = menu.newWall();
    ASSERT_NE(unsaved, nullptr);
    QApplication::closeAllWindows(); // File > Quit
    settle();
  }
  MainMenu again(store, siteFile());
  EXPECT_EQ(again.restoreWindows(), 1);
  const std::vector<WallWindow *> walls = again.openWalls();
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_EQ(walls[0]->wall().name, "Gate");
  EXPECT_EQ(walls[0]->size(), QSize(900, 600));
  EXPECT_EQ(walls[0]->view().cells().layout(), *wall::WallLayout::grid(3, 3));
  // Channel 2 must be back in the cell it was dropped on. A matching grid alone would not show
  // that the cells' contents were restored.
  EXPECT_EQ(walls[0]->view().cellChannel(4)->channel, 2);
  walls[0]->close();
  settle();
}

} // namespace
} // namespace dvr
