#pragma once

// What `dvr-cli --help` and `dvr-cli COMMAND --help` print.

#include <cstdio>
#include <string>

namespace dvr::cli {

// The program's usage: every command's synopsis and the options they share.
void printUsage(FILE *out);

// One command's usage: its synopsis, what it does, its own options and the shared ones. Empty for
// an unknown command.
std::string commandHelp(const std::string &command);

} // namespace dvr::cli
