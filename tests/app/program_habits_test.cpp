// What users expect of any desktop program: --version on each of the three programs (without a
// display), Qt's own command-line options, Help > About, and a window title that names the
// recorder and the state of its connection.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/program_process.h"
#include "app/site_list/credential_store.h"
#include "live/live_keys.h"
#include "live/main_dialog.h"
#include "live/window_title.h"
#include "media/build_info.h"
#include "playback/playback_keys.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace dvr {
namespace {

// A display name or platform plugin inherited from the developer's shell would let a program that
// needs a screen pass unnoticed, so the child runs below start without these three variables. The
// cases that go on to Qt pass -platform offscreen themselves.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// A newline at the very end adds no empty last entry: "a\nb\n" gives {"a", "b"}, while "a\n\nb"
// keeps the empty line in the middle. Empty text gives an empty vector.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a further newline `end` is npos, and the huge count that results is cut by substr to
    // what is left of the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return out;
}

TEST(ProgramHabits, EveryProgramTellsItsVersionWithoutADisplay) {
  struct Case {
    const char *path;
    std::string name;
    bool listsLibraries;
  };
  const Case cases[] = {{DVR_CLIENT_PATH, "dvr-client", true},
                        {DVR_CLI_PATH, "dvr-cli", true},
                        {DVR_EMULATOR_PATH, "dvr-emulator", false}};
  for (const Case &c : cases) {
    // The program runs as a child process, so what is checked is its real exit status and output,
    // not a function called inside this test.
    const test::ProgramRun r = test::runProgram({c.path, "--version"}, {}, kNoDisplay);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    const auto out = lines(r.out);
    // Must stop the test here, since out[0] is read next.
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_EQ(out[0], c.name + " " + programVersion());
    if (c.listsLibraries) {
      // The exact count keeps the library lines in a fixed order: the program, then Qt, then the
      // FFmpeg libraries with their licence. The emulator is held to its first line only.
      ASSERT_EQ(out.size(), 3u) << r.out;
      EXPECT_EQ(out[1], std::string("Qt ") + qVersion());
      EXPECT_NE(out[2].find("libavcodec " + libavcodecVersion()), std::string::npos) << out[2];
      EXPECT_NE(out[2].find(ffmpegLicence()), std::string::npos) << out[2];
    }
  }
}

// Qt takes its own options out of the line before the client reads the rest: an error about the
// client's option, not about -platform or -style, shows that Qt had them.
TEST(ProgramHabits, QtStandardOptionsAreLeftToQt) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The line ends in something the client itself refuses, so the program exits with status 2
  // instead of opening a window and running until runProgram kills it.
  const Case cases[] = {
      {{"-platform", "offscreen", "-style", "Fusion", "--layout", "7"}, "--layout wants"},
      {{"-platform", "offscreen", "-qwindowgeometry", "640x480+0+0", "--tour", "0"},
       "--tour wants"},
      {{"-platform", "offscreen", "-reverse", "--bogus"}, "unknown option --bogus"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {DVR_CLIENT_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProgramRun r = test::runProgram(argv, {}, kNoDisplay);
    EXPECT_EQ(r.status, 2) << c.error << ": " << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    for (const std::string &a : c.args) {
      // Picks the single-dash options, which are Qt's. For the first case that is -platform and
      // -style; "--layout" is the client's own, and "offscreen", "Fusion" and "7" are values.
      if (a.rfind("--", 0) != 0 && a[0] == '-') {
        EXPECT_EQ(r.err.find("unknown option " + a), std::string::npos) << r.err;
      }
    }
  }
  const test::ProgramRun help = test::runProgram({DVR_CLIENT_PATH, "--help"}, {}, kNoDisplay);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("-qwindowgeometry"), std::string::npos) << help.out;
}

class WindowHabits : public ::testing::Test {
protected:
  // Closes what a test opened, even after a failed ASSERT. The QPointer turns null when a window
  // has already been deleted, for instance a dialog that went with its parent, so it is skipped.
  void TearDown() override {
    for (QPointer<QWidget> &w : windows) {
      if (w)
        w->close();
    }
    // Lets the events posted by closing run now, while the menu and the credential store that the
    // windows came from still exist; the members go only after TearDown.
    QTest::qWait(0);
  }
  MainWindow *open() {
    MainWindow *w = menu.newWindow();
    windows.push_back(w);
    return w;
  }
  // Looks one level deep, in the menus of the menu bar but not in their submenus, and compares the
  // whole text. It relies on the menu bar's entries having a menu. A null result means no such
  // action, so callers assert before they use it.
  static QAction *menuAction(QMainWindow &w, const QString &text) {
    for (QAction *top : w.menuBar()->actions()) {
      for (QAction *a : top->menu()->actions()) {
        if (a->text() == text)
          return a;
      }
    }
    return nullptr;
  }

  test::TempFolder folder;
  MemoryCredentialStore store;
  // Declared after the folder and the store because it is built from both; members are destroyed
  // in reverse order, so it also goes before them.
  MainMenu menu{store, QString::fromStdString(folder.path()) + "/siteEntry.ndi"};
  std::vector<QPointer<QWidget>> windows;
};

TEST_F(WindowHabits, AboutNamesTheVersionAndTheLibrariesWithTheirLicences) {
  MainWindow *w = open();
  QAction *about = menuAction(*w, "About DVR Client");
  ASSERT_NE(about, nullptr);
  ASSERT_NE(menuAction(*w, "About Qt"), nullptr);
  // Has to return with the box still open. A box run with its own event loop would hold the test
  // here until somebody closed it.
  about->trigger();
  auto *box = w->findChild<QMessageBox *>("aboutDialog");
  ASSERT_NE(box, nullptr);
  // Handed to TearDown, so that the box is closed even when a check below fails.
  windows.push_back(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal()) << "the video goes on behind it";
  const QString text = box->text();
  for (const std::string &part :
       {std::string(programVersion()), std::string(qVersion()), libavcodecVersion(),
        libavutilVersion(), libswscaleVersion(), ffmpegLicence(), std::string("LGPL-3.0")}) {
    EXPECT_TRUE(text.contains(QString::fromStdString(part)))
        << part << " in " << text.toStdString();
  }
}

TEST_F(WindowHabits, TitleNamesTheRecorderAndFollowsTheConnection) {
  // Web port 0 leaves the choice to the emulator, so the test does not depend on a fixed port
  // being free.
  test::EmulatorProcess emulator(
      {"--channels", "1", "--width", "64", "--height", "48", "--fps", "5", "--web-port", "0"});
  ASSERT_GT(emulator.port(), 0);
  MainWindow *w = open();
  Main_Dialog *dlg = w->dialog();
  EXPECT_EQ(w->windowTitle(), "DVR Live - Not Connected");
  const QString recorder = QString("admin@127.0.0.1:%1").arg(emulator.port());

  dlg->setConnInfo("127.0.0.1", QString::number(emulator.port()), "admin", "1111");
  dlg->connectButtonPressed();
  // Checked straight after the press, with no events processed in between, so the title must
  // change within the button's handler and not on the first answer from the recorder.
  EXPECT_EQ(w->windowTitle(), recorder + " - Connecting... - DVR Live");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w->windowTitle() == recorder + " - Connected - DVR Live"; }, 10000))
      << w->windowTitle().toStdString();
  // The clock ticks in the status field; the title keeps the state.
  QTest::qWait(1500);
  EXPECT_EQ(w->windowTitle(), recorder + " - Connected - DVR Live");
  // The same button disconnects while a session is up. The recorder stays in the title, which does
  // not fall back to "Not Connected".
  dlg->connectButtonPressed();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w->windowTitle() == recorder + " - Disconnected - DVR Live"; }, 10000))
      << w->windowTitle().toStdString();

  // A refusal is the state until the next Connect.
  dlg->setConnInfo("127.0.0.1", QString::number(emulator.port()), "admin", "wrong");
  // The wrong password gets as far as the recorder, and its refusal takes the place of
  // "Disconnected" in the title.
  dlg->connectButtonPressed();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w->windowTitle() == recorder + " - Invalid Password - DVR Live"; }, 10000))
      << w->windowTitle().toStdString();
}

TEST_F(WindowHabits, PlaybackTitleNamesTheRecorderAndFollowsTheConnection) {
  test::EmulatorProcess emulator(
      {"--channels", "1", "--width", "64", "--height", "48", "--fps", "5", "--web-port", "0"});
  ASSERT_GT(emulator.port(), 0);
  // The playback window comes from the same menu but has its own dialog and connection; its title
  // follows the live window's pattern with another program name.
  SearchWindow *w = menu.search();
  windows.push_back(w);
  SearchDialog *dlg = w->dialog();
  EXPECT_EQ(w->windowTitle(), "DVR Playback - Not Connected");
  const QString recorder = QString("admin@127.0.0.1:%1").arg(emulator.port());
  dlg->setConnInfo("127.0.0.1", QString::number(emulator.port()), "admin", "1111");
  dlg->connectButtonPressed();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w->windowTitle() == recorder + " - Connected - DVR Playback"; }, 10000))
      << w->windowTitle().toStdString();
  dlg->connectButtonPressed();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w->windowTitle() == recorder + " - Disconnected - DVR Playback"; }, 10000))
      << w->windowTitle().toStdString();
}

TEST(WindowTitle, StateAndRecorderInTheirPlaces) {
  struct Case {
    SessionState state;
    std::string text;
    QString recorder, title;
  };
  // Without a recorder the program name comes first; with one it goes last. A connected session
  // shows "Connected" whatever its status text says, so "Receiving DVR Time..." never reaches the
  // title, while an idle one shows its text, which is how "Wrong DDNS" gets there.
  const Case cases[] = {
      {SessionState::Idle, "Not Connected", "", "DVR Live - Not Connected"},
      {SessionState::Connecting, "Connecting...", "op@10.0.0.5:5445",
       "op@10.0.0.5:5445 - Connecting... - DVR Live"},
      {SessionState::Connected, "Receiving DVR Time...", "op@10.0.0.5:5445",
       "op@10.0.0.5:5445 - Connected - DVR Live"},
      {SessionState::AllChannelsPlaying, "Receiving DVR Time...", "op@10.0.0.5:5445",
       "op@10.0.0.5:5445 - Connected - DVR Live"},
      {SessionState::Idle, "Wrong DDNS", "op@cam.example:80",
       "op@cam.example:80 - Wrong DDNS - DVR Live"},
  };
  for (const Case &c : cases) {
    SessionStatus status;
    status.state = c.state;
    status.text = c.text;
    // Two steps: titleStateFor reduces the status to a short state, then windowTitleFor puts the
    // program, recorder and state in order.
    EXPECT_EQ(windowTitleFor("DVR Live", c.recorder, titleStateFor(status)), c.title);
  }
}

} // namespace
} // namespace dvr

namespace dvr {
namespace {

TEST_F(WindowHabits, KeyboardShortcutsListTheLiveKeysAndTheMenus) {
  MainWindow *w = open();
  QAction *help = menuAction(*w, "Keyboard Shortcuts");
  ASSERT_NE(help, nullptr);
  // Compared with Qt's standard help key instead of a fixed one, because the platform decides
  // which key that is.
  EXPECT_EQ(help->shortcut(), QKeySequence(QKeySequence::HelpContents));
  help->trigger();
  auto *dialog = w->findChild<QDialog *>("keyboardHelp");
  ASSERT_NE(dialog, nullptr);
  windows.push_back(dialog);
  auto *table = dialog->findChild<QTableWidget *>("keyTable");
  ASSERT_NE(table, nullptr);
  // Section title -> key -> action; a row without an action is a section's title.
  std::map<QString, std::map<QString, QString>> listed;
  QString title;
  for (int r = 0; r < table->rowCount(); ++r) {
    // Follows the table from top to bottom: a title row sets the section under which the rows
    // after it are filed, so a title must stand before its keys.
    if (table->item(r, 1) == nullptr)
      title = table->item(r, 0)->text();
    else
      listed[title][table->item(r, 0)->text()] = table->item(r, 1)->text();
  }
  const std::pair<QString, const std::vector<KeyBinding> *> windowKinds[] = {
      {"Live window", &liveKeyBindings()}, {"Playback window", &playbackKeyBindings()}};
  for (const auto &[kind, bindings] : windowKinds) {
    // The count finds rows that the loop below would miss, such as a key listed in the help but
    // not bound. A missing section counts as zero, because operator[] creates it empty, and a key
    // bound twice collapses into one entry and fails here too.
    ASSERT_EQ(listed[kind].size(), bindings->size()) << kind.toStdString();
    for (const KeyBinding &b : *bindings) {
      EXPECT_EQ(listed[kind][QString::fromUtf8(b.keys)], QString::fromUtf8(b.action))
          << kind.toStdString() << " " << b.keys;
    }
  }
  // The native text is the spelling a user sees, Ctrl+N on Linux for instance, and the table is
  // expected to show the same.
  const QString newWindow = QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText);
  EXPECT_EQ(listed["Menus"][newWindow], "New Window");
}

// The README's keyboard tables name every key the live and the playback window handle, each
// in its own table.
TEST(ReadmeKeys, EveryLiveAndPlaybackKeyIsInTheReadme) {
  QFile readme(QString(DVR_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  const qsizetype start = text.indexOf("### Keyboard");
  ASSERT_GE(start, 0);
  // The section runs to the next line that starts with #, whatever its heading level. The search
  // begins one character on, past the heading's own first character.
  const QString section = text.mid(start, text.indexOf("\n#", start + 1) - start);
  const std::pair<QString, const std::vector<KeyBinding> *> tables[] = {
      {"| key | in the live window |", &liveKeyBindings()},
      {"| key | in the playback window |", &playbackKeyBindings()}};
  for (const auto &[heading, bindings] : tables) {
    const qsizetype at = section.indexOf(heading);
    ASSERT_GE(at, 0) << heading.toStdString();
    // A blank line ends a Markdown table. Without one, the -1 below takes the rest of the section.
    // Cutting the table out keeps a key that is only in the other window's table from counting.
    const qsizetype end = section.indexOf("\n\n", at);
    const QString table = section.mid(at, end < 0 ? -1 : end - at);
    // The backticks belong to the search, so the whole key has to match: `F1` is not found in
    // `F11`.
    for (const KeyBinding &b : *bindings)
      EXPECT_TRUE(table.contains(QString("`%1`").arg(b.keys))) << heading.toStdString() << b.keys;
  }
}

} // namespace
} // namespace dvr
