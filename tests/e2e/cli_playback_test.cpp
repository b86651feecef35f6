// dvr-cli's playback commands against the real dvr-emulator.
#include "archive_stamp.h"
#include "support/cli_run.h"
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dvr::test {
namespace {

// Runs dvr-cli's days and playback commands through the shell against an emulator started afresh
// for each test with fixed recorded days, and judges them by exit status and printed text. Times
// are compared as UTC seconds, whatever the machine's time zone: the requested start, the printed
// clock and the snapshot's time all go through one parser, which gives -1 for text it can't read.
// The fast-forward test also reads the time stamped into the saved picture and holds it against
// the printed one.
int64_t utc(const std::string &text) {
  std::tm parts{};
  std::istringstream in(text);
  in >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
  return in.fail() ? -1 : static_cast<int64_t>(timegm(&parts));
}

std::vector<int64_t> clockLines(const std::string &out) {
  std::vector<int64_t> times;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The prefix has to stand at the start of the line, so a "snapshot_time: " line is not taken
    // for a clock line.
    if (line.rfind("time: ", 0) == 0)
      times.push_back(utc(line.substr(6)));
  }
  return times;
}

class CliPlayback : public ::testing::Test {
protected:
  void SetUp() override {
    emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{
        "--channels", "4", "--recorded-days", "2014-03:1,2,5-9;2014-04:30"});
    target = "127.0.0.1:" + std::to_string(emulator->port());
  }
  std::unique_ptr<EmulatorProcess> emulator;
  std::string target;
};

TEST_F(CliPlayback, DaysOfAMonth) {
  const CliRun r = runShell("dvr-cli days " + target + " --month 2014-03");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "days: 1,2,5,6,7,8,9\n");
  const CliRun json = runShell("dvr-cli days " + target + " --month 2014-04 --json");
  EXPECT_EQ(json.out, "{\"month\": \"2014-04\", \"days\": [30]}\n");
  // A month without recordings is a success with an empty list, not an error.
  const CliRun none = runShell("dvr-cli days " + target + " --month 2014-05");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "days: \n");
}

TEST_F(CliPlayback, FastForwardPrintsAClockFourSecondsAPartAndSavesTheShownPicture) {
  const std::string png =
      ::testing::TempDir() + "cli_playback_" + std::to_string(getpid()) + ".png";
  const int64_t from = utc("2014-03-05 13:45:30");
  const CliRun r = runShell("dvr-cli playback " + target +
                            " --from \"2014-03-05 13:45:30\" --speed ff4 --seconds 4"
                            " --channel 2 --snapshot " +
                            png);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<int64_t> times = clockLines(r.out);
  // Guards front() and back() and the division by size() - 1 below, which would be by zero for a
  // single time.
  ASSERT_GE(times.size(), 3u) << r.out;
  EXPECT_GE(times.front(), from);
  // Mean step between printed times: 13:45:30, :34, :38 and :42 give 12 / 3 = 4. Anything from 2.5
  // to 5.5 passes, which leaves room for uneven timing.
  const double perSecond =
      static_cast<double>(times.back() - times.front()) / static_cast<double>(times.size() - 1);
  EXPECT_NEAR(perSecond, 4.0, 1.5) << r.out;
  for (int ch = 1; ch <= 4; ++ch) {
    const std::string key = "channel: " + std::to_string(ch) + " frames_shown: ";
    const auto at = r.out.find(key);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_GT(std::atoi(r.out.c_str() + at + key.size()), 0) << ch;
  }
  EXPECT_NE(r.out.find("saved: " + png), std::string::npos);

  const QImage image =
      QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(image.isNull());
  // The stride is passed apart from the width because QImage pads each row to a multiple of four
  // bytes.
  const auto stamp = emu::readArchiveStamp(image.constBits(), image.width(), image.height(),
                                           static_cast<int>(image.bytesPerLine()));
  ASSERT_TRUE(stamp) << "the snapshot shows the archive time";
  EXPECT_GE(*stamp, from);
  // The picture may be later than the last printed time; at four times speed, 6 archive seconds
  // pass in 1.5 s.
  EXPECT_LE(*stamp, times.back() + 6);
  // The recorder time printed for the snapshot is that of the picture saved, within a frame.
  const auto at = r.out.find("snapshot_time: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // 15 is the length of "snapshot_time: " and 19 that of "2014-03-05 13:45:30".
  const int64_t shot = utc(r.out.substr(at + 15, 19));
  EXPECT_LE(std::abs(shot - *stamp), 1) << r.out;
  std::remove(png.c_str());
}

TEST_F(CliPlayback, ReverseJsonAndFailures) {
  const CliRun r = runShell("dvr-cli playback " + target +
                            " --from \"2014-03-06 00:00:10\" --speed rew4 --seconds 4 --json");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("{\"status\": \"Connected\", \"times\": [\"2014-03-0", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"channels\": [{\"channel\": 1, \"frames_shown\": "), std::string::npos);
  // Four seconds at four times speed go back about 16 s, from 00:00:10 to about 23:59:54 the day
  // before.
  EXPECT_NE(r.out.find("\"2014-03-05 23:59:"), std::string::npos) << "backwards past midnight";

  const CliRun refused =
      runShell("dvr-cli playback " + target + " --password wrong --from \"2014-03-05 10:00:00\"");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "status: Invalid Password\n");

  // Bad arguments exit with 2, unlike the refused login's 1: a day that February lacks, a date
  // without a time, an unsupported speed, a snapshot without --channel, and a run of no length.
  for (const char *bad : {"--from \"2014-02-30 10:00:00\"", "--from 2014-03-05",
                          "--from \"2014-03-05 10:00:00\" --speed ff32",
                          "--from \"2014-03-05 10:00:00\" --snapshot x.png",
                          "--from \"2014-03-05 10:00:00\" --seconds 0"}) {
    const CliRun r2 = runShell("dvr-cli playback " + target + " " + bad);
    EXPECT_EQ(r2.status, 2) << bad;
  }
}

} // namespace
} // namespace dvr::test
