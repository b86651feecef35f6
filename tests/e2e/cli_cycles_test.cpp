// Connecting and disconnecting many times in one process leaves nothing behind: after each round
// the process holds the same descriptors and no thread of a session.

#include "support/cli_run.h"
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dvr::test {
namespace {

TEST(CliCycles, RepeatedSessionsLeaveNoDescriptorOrThreadBehind) {
  EmulatorProcess emulator({"--channels", "4", "--width", "176", "--height", "144", "--fps", "10"});
  ASSERT_GT(emulator.port(), 0);
  const CliRun r = runShell("dvr-cli cycles 127.0.0.1:" + std::to_string(emulator.port()) +
                            " --count 12 --every 4");
  EXPECT_EQ(r.status, 0) << r.out;
  struct Row {
    long cycle = -1, failed = -1, rss = 0;
    int fds = -1, threads = -1;
    std::string status;
  };
  std::vector<Row> rows;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    Row row;
    char status[64] = {};
    if (std::sscanf(line.c_str(),
                    "cycle: %ld fds: %d threads: %d rss_kb: %ld failed: %ld status: %63[^\n]",
                    &row.cycle, &row.fds, &row.threads, &row.rss, &row.failed, status) == 6) {
      row.status = status;
      rows.push_back(row);
    }
  }
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0].status, "Not Connected");
  for (size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].cycle);
    EXPECT_EQ(rows[i].cycle, static_cast<long>(4 * i));
    EXPECT_EQ(rows[i].failed, 0);
    EXPECT_EQ(rows[i].status, "Disconnected");
    // Every session thread has ended. A sanitizer's runtime starts a thread of its own during
    // the first session, so the rows after it are compared with each other as well.
    EXPECT_LE(rows[i].threads, rows[0].threads + 1);
    EXPECT_EQ(rows[i].threads, rows[1].threads);
    EXPECT_EQ(rows[i].fds, rows[1].fds); // the first session may open lasting ones
  }
}

} // namespace
} // namespace dvr::test
