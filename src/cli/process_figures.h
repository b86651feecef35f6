#pragma once

// What this process holds right now, from /proc: for benchmarks that must show nothing grows.
namespace dvr::cli {

struct ProcessFigures {
  int openFds = -1;
  int threads = -1;
  long residentKb = -1;
};

ProcessFigures processFigures();

} // namespace dvr::cli
