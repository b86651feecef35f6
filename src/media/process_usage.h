#pragma once

// What this process uses right now, read from the kernel: for the figures of measurements and
// for checks that nothing grows.
namespace dvr {

// User + system CPU seconds of the process so far (all threads).
double processCpuSeconds();
// Resident memory of the process now, in KiB.
long processResidentKb();
// Open file descriptors of the process now; -1 when /proc cannot be read.
int processOpenDescriptors();
// Threads of the process now; -1 when /proc cannot be read.
int processThreadCount();

} // namespace dvr
