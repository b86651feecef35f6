#pragma once

#include <string>

namespace emu {

// One line per event on standard error, prefixed with the wall-clock time. Lines from different
// threads never interleave. Tests may silence the output.
void logLine(const std::string &text);
void setLogQuiet(bool quiet);

} // namespace emu
