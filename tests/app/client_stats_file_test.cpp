// dvr-client --stats-file: the real program, on the offscreen platform, connected to the real
// emulator, writes what its window's picture path did, and writes it once more when a quit signal
// closes the window.

#include "app/app_test_env.h"
#include "support/emulator_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace dvr::test {
namespace {

using Words = std::map<QString, QString>;

struct StatsFile {
  Words process;                 // seconds, cpu_seconds, rss_kb
  std::map<int, Words> channels; // by channel number as labelled
};

// Parses the "name: value" words of the file; a channel line holds many of them.
StatsFile readStats(const QString &path) {
  StatsFile out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return out;
  for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    Words values;
    for (int i = 0; i + 1 < words.size(); i += 2)
      values[words[i].chopped(1)] = words[i + 1];
    if (values.count("channel"))
      out.channels[values["channel"].toInt()] = values;
    else
      out.process.insert(values.begin(), values.end());
  }
  return out;
}

double number(const Words &w, const char *name) {
  const auto it = w.find(name);
  return it == w.end() ? -1 : it->second.toDouble();
}

TEST(ClientStatsFile, WindowFiguresFromSocketToScreenAndAtExit) {
  EmulatorProcess emu({"--channels", "4", "--width", "352", "--height", "240", "--fps", "30"});
  ASSERT_TRUE(emu.running());
  TempFolder folder;
  const QString path = QString::fromStdString(folder.path()) + "/stats.txt";

  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DVR_PASSWORD", "1111");
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start(DVR_CLIENT_PATH, {"--address", "127.0.0.1", "--port", QString::number(emu.port()),
                                 "--connect", "--layout", "4", "--stats-file", path,
                                 "--stats-interval", "0.3", "--stats-warmup", "1"});
  ASSERT_TRUE(client.waitForStarted());
  QElapsedTimer sinceStart;
  sinceStart.start();

  // Every channel's pictures reach the screen after the warm-up restarted the figures (a file
  // counting from the start covers about the whole run); the file follows every 0.3 s.
  auto allPainted = [&] {
    const StatsFile s = readStats(path);
    if (s.channels.size() != 4)
      return false;
    const double seconds = number(s.process, "seconds");
    if (seconds > sinceStart.elapsed() / 1000.0 - 0.5 || seconds < 1.0)
      return false;
    for (const auto &[ch, w] : s.channels)
      if (number(w, "frames_painted") < 10)
        return false;
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(allPainted, 20000))
      << "no painted pictures in " << path.toStdString();
  client.terminate(); // SIGTERM: the window closes as on Quit and writes the last figures
  ASSERT_TRUE(client.waitForFinished(15000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 0);

  const StatsFile last = readStats(path);
  const double seconds = number(last.process, "seconds");
  EXPECT_GT(seconds, 0.5);
  EXPECT_GT(number(last.process, "cpu_seconds"), 0.0);
  EXPECT_GT(number(last.process, "rss_kb"), 1000.0);
  ASSERT_EQ(last.channels.size(), 4u);
  for (const auto &[ch, w] : last.channels) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const double received = number(w, "frames_received");
    const double decoded = number(w, "frames_decoded");
    const double painted = number(w, "frames_painted");
    // Figures restart after the warm-up: about 30 pictures a second since then, not since start.
    EXPECT_GT(painted, 10.0);
    EXPECT_LT(received, (seconds + 1) * 30 + 5);
    EXPECT_LE(painted,
              decoded + 2); // a picture handed over just before the restart may be painted after it
    EXPECT_EQ(w.at("size"), "352x240");
    EXPECT_TRUE(QRegularExpression("^[1-9][0-9]*x[1-9][0-9]*$").match(w.at("tile")).hasMatch())
        << w.at("tile").toStdString();
    EXPECT_GT(number(w, "latency_p50_ms"), 0.0);
    EXPECT_GE(number(w, "latency_p99_ms"), number(w, "latency_p50_ms"));
    EXPECT_GE(number(w, "latency_p50_ms"), number(w, "handover_p50_ms"))
        << "a picture is painted after it is handed over";
  }
}

TEST(ClientStatsFile, LastFiguresAreWrittenWhenAQuitSignalClosesTheWindow) {
  EmulatorProcess emu({"--channels", "2", "--width", "352", "--height", "240", "--fps", "30"});
  ASSERT_TRUE(emu.running());
  TempFolder folder;
  const QString path = QString::fromStdString(folder.path()) + "/stats.txt";
  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DVR_PASSWORD", "1111");
  client.setProcessEnvironment(env);
  // No write falls due while the program runs: only the one at exit can make the file.
  client.start(DVR_CLIENT_PATH, {"--address", "127.0.0.1", "--port", QString::number(emu.port()),
                                 "--connect", "--stats-file", path, "--stats-interval", "3600"});
  ASSERT_TRUE(client.waitForStarted());
  // Until the program has connected and both channels stream, however long a busy machine takes
  // to start it; then a second of video (30 pictures a channel) for the figures.
  ASSERT_TRUE(emu.waitFor(
      0,
      [](const std::vector<std::string> &lines) {
        int on = 0;
        for (const auto &l : lines)
          on += test::lineEvent(l) == "live video on" ? 1 : 0;
        return on >= 2;
      },
      std::chrono::seconds(60)));
  QTest::qWait(1000);
  EXPECT_FALSE(QFile::exists(path));
  client.terminate();
  ASSERT_TRUE(client.waitForFinished(15000));
  EXPECT_EQ(client.exitCode(), 0);
  const StatsFile last = readStats(path);
  ASSERT_EQ(last.channels.size(), 2u) << path.toStdString();
  for (const auto &[ch, w] : last.channels)
    EXPECT_GT(number(w, "frames_painted"), 10.0) << "channel " << ch;
}

TEST(ClientStatsFile, UnwritableFileIsReportedAndTheWindowRunsOn) {
  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DVR_LOG_STDERR", "1");
  client.setProcessEnvironment(env);
  client.start(DVR_CLIENT_PATH,
               {"--stats-file", "/nonexistent-folder/stats.txt", "--stats-interval", "0.2"});
  ASSERT_TRUE(client.waitForStarted());
  QByteArray log;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        client.waitForReadyRead(50);
        log += client.readAllStandardError();
        return log.contains("statistics file /nonexistent-folder/stats.txt not written");
      },
      10000))
      << log.toStdString();
  QTest::qWait(600);
  log += client.readAllStandardError();
  EXPECT_EQ(log.count("not written"), 1) << "one line, not one per attempt";
  EXPECT_EQ(client.state(), QProcess::Running);
  client.terminate();
  ASSERT_TRUE(client.waitForFinished(15000));
  EXPECT_EQ(client.exitCode(), 0);
}

} // namespace
} // namespace dvr::test
