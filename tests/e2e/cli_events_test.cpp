// dvr-cli events and alarm against the real emulator: the motion rows follow the emulator's
// --motion schedule, and the alarm command's record arrives as the emulator logs it.
#include "support/cli_run.h"
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace dvr::test {
namespace {

struct Row {
  double time = 0; // Unix seconds
  int channel = 0;
  std::string event;
};

double unixSeconds(const std::string &iso) {
  const QDateTime t = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs);
  return t.isValid() ? static_cast<double>(t.toMSecsSinceEpoch()) / 1000 : -1;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The rows of the text output: "time: T channel: C event: E".
std::vector<Row> textRows(const std::string &out) {
  std::vector<Row> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string k1, time, k2, k3, event;
    Row row;
    if (words >> k1 >> time >> k2 >> row.channel >> k3 >> event && k1 == "time:" &&
        k2 == "channel:" && k3 == "event:") {
      row.time = unixSeconds(time);
      row.event = event;
      rows.push_back(row);
    }
  }
  return rows;
}

// The rows follow the schedule of channel 2: one second on, one off. Starts and ends take
// turns, a second or so apart (a busy machine delays a report, so the slack is generous), and
// their times are the recorder's clock, which the emulator takes from this computer's.
void expectSchedule(const std::vector<Row> &rows, double started, double ended) {
  ASSERT_GE(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].channel, 2) << i;
    EXPECT_GT(rows[i].time, started - 5) << i;
    EXPECT_LT(rows[i].time, ended + 5) << i;
    if (i == 0) {
      EXPECT_TRUE(rows[i].event == "motion-start" || rows[i].event == "motion-end");
      continue;
    }
    EXPECT_NE(rows[i].event, rows[i - 1].event) << "starts and ends take turns, " << i;
    const double gap = rows[i].time - rows[i - 1].time;
    EXPECT_GT(gap, 0.3) << i;
    EXPECT_LT(gap, 2.5) << i;
  }
}

class CliEvents : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    emulator = new EmulatorProcess({"--channels", "2", "--width", "176", "--height", "144", "--fps",
                                    "10", "--motion", "2:1:1"});
  }
  static void TearDownTestSuite() {
    delete emulator;
    emulator = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(emulator->running()); }
  static std::string target() { return "127.0.0.1:" + std::to_string(emulator->port()); }

  static EmulatorProcess *emulator;
};

EmulatorProcess *CliEvents::emulator = nullptr;

TEST_F(CliEvents, RowsFollowTheMotionScheduleAsTheyHappen) {
  const double started = nowSeconds();
  const CliRun r = runShell("dvr-cli events " + target() + " --seconds 8");
  const double ended = nowSeconds();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<Row> rows = textRows(r.out);
  expectSchedule(rows, started, ended);
  // Every line of the output is a row.
  EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), rows.size())
      << r.out;
}

TEST_F(CliEvents, JsonIsOneArrayOfTheRows) {
  const double started = nowSeconds();
  const CliRun r = runShell("dvr-cli events " + target() + " --seconds 8 --json");
  const double ended = nowSeconds();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  ASSERT_TRUE(doc.isArray()) << r.out;
  std::vector<Row> rows;
  for (const auto &value : doc.array()) {
    const QJsonObject o = value.toObject();
    ASSERT_EQ(o.size(), 3) << r.out;
    ASSERT_TRUE(o["channel"].isDouble()) << r.out;
    rows.push_back({unixSeconds(o["time"].toString().toStdString()), o["channel"].toInt(),
                    o["event"].toString().toStdString()});
  }
  expectSchedule(rows, started, ended);
  // The same rows went to standard error as they happened.
  EXPECT_EQ(textRows(r.err).size(), rows.size()) << r.err;
}

// A recorder that goes away ends the command early: the rows seen so far, then the end, exit 1.
TEST(CliEventsLost, ASessionThatEndsEarlyIsAFailureAfterItsRows) {
  EmulatorProcess lost({"--channels", "1", "--width", "176", "--height", "144", "--fps", "10",
                        "--motion", "1:0.5:0.5", "--close-after", "5"});
  ASSERT_TRUE(lost.running());
  const CliRun r =
      runShell("dvr-cli events 127.0.0.1:" + std::to_string(lost.port()) + " --seconds 120");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<Row> rows = textRows(r.out);
  EXPECT_GE(rows.size(), 1u) << r.out;
  const auto last = r.out.rfind("status: ");
  ASSERT_NE(last, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n', last), r.out.size() - 1) << "the status is the last line";
  EXPECT_NE(r.out.substr(last), "status: Connected\n");
  EXPECT_NE(r.err.find("the session ended"), std::string::npos) << r.err;
}

struct AlarmCase {
  const char *arguments;
  const char *line; // as the emulator logs what it received
};

TEST_F(CliEvents, AlarmRecordsArriveAsSent) {
  const AlarmCase cases[] = {
      {"--channel 2 --on", "alarm output: channel 1 on (record 01 01 00 00)"},
      {"--channel 1 --off", "alarm output: channel 0 off (record 00 00 00 00)"},
      {"--channel 16 --on", "alarm output: channel 15 on (record 0f 01 00 00)"},
  };
  for (const AlarmCase &c : cases) {
    const size_t from = emulator->lineCount();
    const CliRun r = runShell("dvr-cli alarm " + target() + " " + c.arguments);
    EXPECT_EQ(r.status, 0) << c.arguments << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.rfind("status: Done\n", 0), 0u) << r.out;
    const std::string want = c.line;
    EXPECT_TRUE(emulator->waitFor(
        from,
        [&](const std::vector<std::string> &lines) {
          return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
            return lineEvent(l) == want && lineChannel(l) == 0;
          });
        },
        std::chrono::seconds(30)))
        << want;
  }
}

} // namespace
} // namespace dvr::test
