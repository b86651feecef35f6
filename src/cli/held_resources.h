#pragma once

// What this process holds right now: for benchmarks that must show nothing grows.
namespace dvr::cli {

struct HeldResources {
  int openFds = -1;
  int threads = -1;
  long residentKb = -1;
};

HeldResources heldResources();

// The figures once the thread count holds still: a thread that was just joined can be listed for
// a moment after its join returned (the kernel wakes the joiner before the thread has left), so
// the count is read until two readings 20 ms apart agree, for at most a second.
HeldResources settledHeldResources();

} // namespace dvr::cli
