/*
 * Samples the process's descriptors, threads and memory, and repeats the sample until the thread
 * count stops changing.
 */
#include "cli/held_resources.h"

#include "media/process_usage.h"

#include <chrono>
#include <thread>

namespace dvr::cli {

HeldResources heldResources() {
  return {processOpenDescriptors(), processThreadCount(), processResidentKb()};
}

HeldResources settledHeldResources() {
  HeldResources f = heldResources();
  for (int reading = 0; reading < 50; ++reading) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const HeldResources next = heldResources();
    const bool still = next.threads == f.threads;
    // Taken over before the break, so the newest sample is returned, even if the count never
    // settled.
    f = next;
    if (still)
      break;
  }
  return f;
}

} // namespace dvr::cli
