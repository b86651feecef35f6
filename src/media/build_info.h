#pragma once

#include <string>

// What a program says about itself: its version and the libraries it runs with, for --version
// and Help > About. The library figures are those of the libraries loaded at run time, which are
// the ones a bug report needs.
namespace dvr {

// The project's version, shared by dvr-client, dvr-cli and the emulator.
const char *programVersion();

// "NAME VERSION", then one line for Qt and one for FFmpeg's libraries.
std::string versionText(const std::string &programName);

// Version of one FFmpeg library as "MAJOR.MINOR.MICRO".
std::string libavcodecVersion();
std::string libavutilVersion();
std::string libswscaleVersion();

// The licence each library reports for its build (Debian's FFmpeg is built under the GPL).
std::string ffmpegLicence();

} // namespace dvr
