// The tile's menu in the live dialog against the real dvr-emulator, under the offscreen platform:
// the snapshot is the recorder's picture of that channel at full size, and the statistics overlay
// agrees with dvr-cli stats for the same stream.

#include "live/emulator_tint.h"
#include "live/main_dialog.h"
#include "live/video_ci_view.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QAction>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sys/wait.h>

namespace dvr::test {
namespace {

// Counted from 0, as the dialog does; the command line counts from 1 and is given kChannel + 1.
constexpr int kChannel = 2;

// Ten pictures a second with a key frame every ten gives one key frame a second.
const std::vector<std::string> kEmulator{"--channels", "4",  "--width", "704", "--height",  "480",
                                         "--fps",      "10", "--gop",   "10",  "--bitrate", "600"};

// Blocks until the command ends its output. Errors are discarded to keep the JSON clean, and the
// exit status is not reported: a failed run shows up as text in which jsonNumber finds nothing.
std::string runCli(const std::string &arguments) {
  std::string out;
  FILE *p = ::popen((std::string(DVR_CLI_PATH) + " " + arguments + " 2>/dev/null").c_str(), "r");
  char chunk[512];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
    out.append(chunk, n);
  ::pclose(p);
  return out;
}

// Takes the first match in the text, which suits a run limited to one channel. The pattern accepts
// no minus sign, so -1 cannot be mistaken for a figure.
double jsonNumber(const std::string &json, const std::string &name) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + name + "\": ([0-9.]+)")))
    return -1;
  return std::stod(m[1].str());
}

// dlg is declared last and so destroyed first, while the emulator it is connected to still runs.
class TileMenuWithRecorder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsDir.isValid() && folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    emu = std::make_unique<EmulatorProcess>(kEmulator);
    ASSERT_TRUE(emu->running());
  }
  void connectWindow() {
    dlg.resize(1000, 560);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.setEntryFields("127.0.0.1", emu->port(), "admin", "1111");
    QTest::mouseClick(dlg.form().m_connectButton, Qt::LeftButton);
    // A full picture for kChannel means that its stream has been received and decoded, which both
    // tests build on.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !dlg.tile(kChannel)->fullPicture().isNull(); }, 15000));
  }
  QTemporaryDir settingsDir;
  QTemporaryDir folder;
  std::unique_ptr<EmulatorProcess> emu;
  Main_Dialog dlg;
};

TEST_F(TileMenuWithRecorder, SnapshotIsTheChannelsPictureAtTheRecordersSize) {
  connectWindow();
  VideoCIView *tile = dlg.tile(kChannel);
  // Without this, saving the tile's scaled picture could pass the size check below.
  ASSERT_LT(tile->width(), 704) << "the tile is smaller than the picture";
  // Answers in place of a file dialog, which would wait for a user.
  tile->setSnapshotPathQuestion([&](const QString &) { return folder.filePath("ch3.png"); });
  tile->snapshotAction()->trigger();
  const QImage saved(folder.filePath("ch3.png"));
  ASSERT_EQ(saved.size(), QSize(704, 480));
  // Covers x 234 to 699 and y 120 to 475, leaving out the left third, the top quarter and a 4
  // pixel margin, so the tint is judged on the rest of the picture.
  const QRect body(704 / 3, 480 / 4, 704 - 704 / 3 - 4, 480 - 480 / 4 - 4);
  EXPECT_EQ(channelOfTint(saved, body), kChannel);
}

TEST_F(TileMenuWithRecorder, StatisticsOverlayAgreesWithTheCommandLineFigures) {
  const std::string cli =
      runCli("stats 127.0.0.1:" + std::to_string(emu->port()) +
             " --seconds 4 --warmup 1 --json --channels " + std::to_string(kChannel + 1));
  // Rates are worked out over the time the tool reports, not the 4 seconds asked for.
  const double seconds = jsonNumber(cli, "seconds");
  ASSERT_GT(seconds, 3) << cli;
  const double cliFps = jsonNumber(cli, "frames_received") / seconds;
  // Bytes to kilobits: 300000 bytes in 4 seconds are 600 kbit/s.
  const double cliKbit = jsonNumber(cli, "bytes_received") * 8 / 1000 / seconds;
  ASSERT_GT(cliFps, 5) << cli;

  connectWindow();
  VideoCIView *tile = dlg.tile(kChannel);
  std::vector<ChannelRates> seen;
  // Each update's figures are stored as a copy, since the next update replaces those of the tile.
  QObject::connect(tile, &VideoCIView::statisticsUpdated,
                   [&] { seen.push_back(tile->statisticsFigures()); });
  QTest::qWait(1000); // past the first key frame, as dvr-cli's warm-up
  tile->statisticsAction()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 4; }, 10000));
  double fps = 0;
  double shown = 0;
  double kbit = 0;
  for (const ChannelRates &r : seen) {
    // Each reading adds its share, so the sums end as plain averages over the updates seen.
    fps += r.receivedFps / static_cast<double>(seen.size());
    shown += r.shownFps / static_cast<double>(seen.size());
    kbit += r.kbitPerSecond / static_cast<double>(seen.size());
  }
  RecordProperty("overlay", QString::asprintf("%.2f fps in, %.2f shown, %.0f kbit/s, %.0f ms", fps,
                                              shown, kbit, seen.back().latencyMs)
                                .toStdString());
  RecordProperty("cli", QString::asprintf("%.2f fps, %.0f kbit/s", cliFps, cliKbit).toStdString());
  EXPECT_NEAR(fps, cliFps, 0.1 * cliFps) << cli;
  // On an idle machine every picture received is shown; a busy one may skip late frames.
  EXPECT_LE(shown, fps * 1.05);
  EXPECT_GT(shown, 0.5 * fps);
  // Wider than the picture rate's tolerance: key frames are larger than the others, so the bit
  // rate depends more on where a measurement starts and ends.
  EXPECT_NEAR(kbit, cliKbit, 0.2 * cliKbit) << cli;
  EXPECT_EQ(seen.back().width, static_cast<int>(jsonNumber(cli, "width")));
  EXPECT_EQ(seen.back().height, static_cast<int>(jsonNumber(cli, "height")));
  EXPECT_EQ(seen.back().dropped, 0u);
  EXPECT_GT(seen.back().latencyMs, 0);
  EXPECT_LT(seen.back().latencyMs, 1000);
}

} // namespace
} // namespace dvr::test
