/*
 * Reads the process's open descriptors, thread count and resident memory from /proc, leaving a
 * figure at -1 when its source cannot be read. The settled variant repeats that reading until the
 * thread count holds still.
 */
#include "cli/process_figures.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace dvr::cli {

ProcessFigures processFigures() {
  ProcessFigures f;
  std::error_code error;
  int fds = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++fds;
  }
  if (!error) {
    f.openFds = fds - 1; // the listing's own descriptor
  }
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) {
      f.threads = std::stoi(line.substr(8));
    }
  }
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  if (statm >> pages >> resident) {
    // statm counts pages: with 4096-byte pages, 500 resident pages give 500 * 4 = 2000 KB.
    f.residentKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
  }
  return f;
}

ProcessFigures settledProcessFigures() {
  ProcessFigures f = processFigures();
  // Up to 50 readings 20 ms apart, about a second; two equal thread counts in a row end it.
  for (int reading = 0; reading < 50; ++reading) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ProcessFigures next = processFigures();
    const bool still = next.threads == f.threads;
    f = next;
    if (still) {
      break;
    }
  }
  return f;
}

} // namespace dvr::cli
