// The playback window's "Export Clip..." against the real dvr-emulator's archive: the export runs
// off the UI thread with a progress bar, Cancel removes the partial file, bad fields are refused,
// and the window's action opens the dialog for its selected channel.

#include "live/main_dialog.h"
#include "playback/export_clip_dialog.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <unistd.h>

namespace dvr::test {
namespace {

// 2014-03-05 13:45:30 UTC.
constexpr int64_t kFrom = 1394027130;

// Each test gets its own recorder process and an empty temporary folder, so what names() lists
// afterwards is what the export left behind. Tests of the dialog alone call open(), which builds
// it on a request that starts at kFrom and runs for the given seconds, with clip.mp4 in that
// folder as its output; they then drive its widgets and read the outcome from the result line.
class ExportClip : public ::testing::Test {
protected:
  void SetUp() override {
    // The archive holds 5 March 2014, the day of kFrom; the channel checks further down count on
    // there being two channels.
    emu = std::make_unique<EmulatorProcess>(
        std::vector<std::string>{"--channels", "2", "--width", "64", "--height", "48", "--fps",
                                 "10", "--recorded-days", "2014-03:5"});
    ASSERT_TRUE(emu->running());
    // mkdtemp fills in the six X characters in place, so it needs a string it may write to, and
    // folder takes the name only afterwards.
    std::string pattern = ::testing::TempDir() + "exportdlgXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    dialog.reset(); // cancels and ends a running export before the emulator goes
    // rmdir removes only an empty folder, so the files go first.
    for (const std::string &name : names())
      std::remove((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
    emu.reset();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (DIR *d = ::opendir(folder.c_str())) {
      while (dirent *e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
          out.push_back(n);
      }
      ::closedir(d);
    }
    return out;
  }
  // The request counts channels from 0 and the dialog shows them from 1, so channel 1 appears as 2
  // in the box and as CH-2 in the result. Setting the file name here replaces the proposed one.
  void open(int64_t seconds) {
    ClipRequest defaults;
    defaults.address = "127.0.0.1";
    defaults.port = emu->port();
    defaults.id = "admin";
    defaults.password = "1111";
    defaults.channel = 1;
    defaults.from = kFrom;
    defaults.to = kFrom + seconds;
    dialog = std::make_unique<ExportClipDialog>(defaults);
    dialog->fileEdit()->setText(QString::fromStdString(folder + "/clip.mp4"));
    dialog->show();
  }
  QString result() const { return dialog->resultLabel()->text(); }

  std::unique_ptr<EmulatorProcess> emu;
  std::unique_ptr<ExportClipDialog> dialog;
  std::string folder;
};

TEST_F(ExportClip, ExportsOffTheUiThreadWithProgress) {
  open(3);
  EXPECT_EQ(dialog->channelBox()->value(), 2);
  EXPECT_EQ(dialog->fromEdit()->dateTime().toSecsSinceEpoch(), kFrom);
  EXPECT_EQ(dialog->toEdit()->dateTime().toSecsSinceEpoch(), kFrom + 3);
  // The click returns with the export started and the fields locked: the checks below run before
  // the event loop is waited on.
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->running());
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  EXPECT_FALSE(dialog->fileEdit()->isEnabled());
  EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
  // The UI thread keeps turning while the export runs: the progress bar moves through it.
  int seen = -1;
  // qWaitFor runs the event loop and calls the condition repeatedly, which is where the bar is
  // sampled; seen stays -1 if it jumps straight from 0 to 100. The end needs both parts, so that
  // the result line is in place before it is checked.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const int v = dialog->progressBar()->value();
        if (v > 0 && v < 100)
          seen = v;
        return !dialog->running() && result() != "Exporting...";
      },
      20000));
  EXPECT_GT(seen, 0) << "the bar showed a value between the start and the end";
  EXPECT_TRUE(result().startsWith("Exported ")) << result().toStdString();
  EXPECT_TRUE(result().contains(" frames) of CH-2 from 2014-03-05 13:45:30"))
      << result().toStdString();
  EXPECT_EQ(dialog->progressBar()->value(), 100);
  EXPECT_TRUE(dialog->exportButton()->isEnabled());
  EXPECT_EQ(dialog->cancelButton()->text(), "Close");
  // The exact list also shows that no temporary file stays beside the clip.
  EXPECT_EQ(names(), std::vector<std::string>{"clip.mp4"});
}

TEST_F(ExportClip, CancelEndsTheExportAndRemovesThePartialFile) {
  // A minute of video leaves time to cancel in the middle; the wait for progress above 0 makes
  // sure that there is a partial file to remove.
  open(60);
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->progressBar()->value() > 0; }, 20000));
  EXPECT_FALSE(names().empty()) << "the partial file is being written";
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !dialog->running() && result() != "Cancelling..."; }, 5000));
  EXPECT_EQ(result(), "Cancelled; the partial file was removed.");
  EXPECT_EQ(dialog->progressBar()->value(), 0);
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(dialog->isVisible()) << "Cancel ends the export, not the dialog";
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible()) << "then it closes it";
}

TEST_F(ExportClip, FieldsThatCannotWorkAreRefusedBeforeAnyConnection) {
  open(10);
  // Lines logged before this point are left out of the search for a connection below.
  const size_t before = emu->lineCount();
  dialog->toEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kFrom - 5, Qt::UTC));
  EXPECT_FALSE(dialog->startExport());
  EXPECT_EQ(result(), "Cannot export: the end (2014-03-05 13:45:25) is not after the start "
                      "(2014-03-05 13:45:30).");
  // The end is valid again, so the next refusal can only come from the file name.
  dialog->toEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kFrom + 10, Qt::UTC));
  dialog->fileEdit()->setText("");
  EXPECT_FALSE(dialog->startExport());
  EXPECT_EQ(result(), "Cannot export: no output file.");
  // The names dvr-cli export refuses, and a folder that cannot take the file, before connecting.
  dialog->fileEdit()->setText(QString::fromStdString(folder + "/clip.avi"));
  EXPECT_FALSE(dialog->startExport());
  EXPECT_EQ(result().toStdString(), "Cannot export: " + folder +
                                        "/clip.avi is not an MP4 file name: export writes MP4 "
                                        "files only; name it FILE.mp4.");
  dialog->fileEdit()->setText(QString::fromStdString(folder + "/missing/clip.mp4"));
  EXPECT_FALSE(dialog->startExport());
  EXPECT_EQ(result().toStdString(),
            "Cannot export: cannot write into " + folder + "/missing: No such file or directory.");
  EXPECT_TRUE(names().empty()) << "the check leaves nothing behind";
  EXPECT_FALSE(dialog->running());
  // Gives a connection, if there were one, time to show in the recorder's output before that is
  // searched.
  QTest::qWait(200);
  const auto lines = emu->lines();
  for (size_t i = before; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].find("connection from"), std::string::npos)
        << "nothing reached the recorder: " << lines[i];

  // A channel the recorder does not have is found out at its login.
  dialog->fileEdit()->setText(QString::fromStdString(folder + "/clip.mp4"));
  dialog->channelBox()->setValue(5);
  // This start is accepted, since the dialog does not know the channel count before the login; the
  // refusal arrives later as the result line, with the channel counted from 1 like the box.
  ASSERT_TRUE(dialog->startExport());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !dialog->running() && result() != "Exporting..."; }, 20000));
  EXPECT_EQ(result(), "Export failed: channel 5 is unknown: the recorder has 2 channel(s).");
  EXPECT_TRUE(names().empty());
}

// The proposed name follows the start and the channel until the user names the file; the line
// of the last attempt is gone when the dialog asks about replacing a file.
TEST_F(ExportClip, TheProposedNameFollowsTheFieldsAndAnOldErrorClears) {
  ClipRequest defaults;
  defaults.channel = 0;
  defaults.from = kFrom;
  ExportClipDialog fresh(defaults);
  EXPECT_TRUE(fresh.fileEdit()->text().endsWith("/CH1_20140305_134530.mp4"))
      << fresh.fileEdit()->text().toStdString();
  // One hour later and on another channel, 134530 becomes 144530 and CH1 becomes CH3.
  fresh.fromEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kFrom + 3600, Qt::UTC));
  fresh.channelBox()->setValue(3);
  EXPECT_TRUE(fresh.fileEdit()->text().endsWith("/CH3_20140305_144530.mp4"))
      << fresh.fileEdit()->text().toStdString();
  fresh.fileEdit()->setText("/tmp/mine.mp4");
  fresh.fromEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kFrom, Qt::UTC));
  EXPECT_EQ(fresh.fileEdit()->text(), "/tmp/mine.mp4") << "a name of the user's own stays";

  open(10);
  // Provokes an error line first, so that there is something to clear when the question comes up.
  dialog->fileEdit()->setText("");
  EXPECT_FALSE(dialog->startExport());
  ASSERT_FALSE(result().isEmpty());
  const std::string existing = folder + "/old.mp4";
  std::fclose(std::fopen(existing.c_str(), "w"));
  dialog->fileEdit()->setText(QString::fromStdString(existing));
  // A starting value that tells a question that never appeared from one shown with an empty result
  // line.
  QString shownWithQuestion = "unset";
  QTimer answer; // the question is modal: answer it from its own event loop once it is up
  answer.setInterval(20);
  // startExport does not return while the question is open, so the timer has to be running before
  // the call. It looks for the active message box every 20 ms, notes the result line at that
  // moment and answers No, which makes startExport return false.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      shownWithQuestion = result();
      answer.stop();
      box->button(QMessageBox::No)->click();
    }
  });
  answer.start();
  EXPECT_FALSE(dialog->startExport()) << "not replaced";
  EXPECT_EQ(shownWithQuestion, "");
}

// Connected, the window knows the recorder's channels: the dialog offers only those.
TEST_F(ExportClip, AConnectedWindowOffersOnlyTheRecordersChannels) {
  // Uses the fixture for its recorder only; the dialog tested here is the one the window creates.
  SearchWindow window;
  window.show();
  window.dialog()->setEntryFields("127.0.0.1", emu->port(), "admin", "1111");
  window.dialog()->connectButtonPressed();
  // The channel count is known only from a login, so the action is triggered once all channels
  // play; the maximum of 2 comes from --channels 2.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.dialog()->session().state() == SessionState::AllChannelsPlaying; },
      10000));
  window.exportClipAction()->trigger();
  auto *dlg = window.findChild<ExportClipDialog *>("exportClipDialog");
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->channelBox()->maximum(), 2);
  dlg->close();
  window.close();
}

// The window's action opens the dialog for the recorder of its fields and its selected channel.
TEST(ExportClipAction, OpensTheDialogForTheSelectedChannel) {
  // Needs no recorder: the fields are filled in but nothing connects.
  SearchWindow window;
  window.show();
  window.dialog()->setEntryFields("127.0.0.1", 5445, "admin", "1111");
  // Counted from 0: channel 3 appears as 4 in the box and as CH4_ in the proposed name.
  window.dialog()->setSelectChannel(3);
  EXPECT_EQ(window.exportClipAction()->shortcut(), QKeySequence("Ctrl+E"));
  window.exportClipAction()->trigger();
  auto *dlg = window.findChild<ExportClipDialog *>("exportClipDialog");
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->channelBox()->value(), 4);
  EXPECT_TRUE(dlg->fileEdit()->text().contains("CH4_")) << dlg->fileEdit()->text().toStdString();
  EXPECT_EQ(dlg->toEdit()->dateTime().toSecsSinceEpoch() -
                dlg->fromEdit()->dateTime().toSecsSinceEpoch(),
            60);
  EXPECT_EQ(dlg->channelBox()->maximum(), 16) << "not connected: the channel count is unknown";
  dlg->close();
}

} // namespace
} // namespace dvr::test
