#include "media/build_info.h"

#include "dvr_version.h"

#include <QtGlobal>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace dvr {
namespace {

std::string dotted(unsigned version) {
  return std::to_string(AV_VERSION_MAJOR(version)) + "." +
         std::to_string(AV_VERSION_MINOR(version)) + "." +
         std::to_string(AV_VERSION_MICRO(version));
}

} // namespace

const char *programVersion() { return DVR_VERSION; }

std::string libavcodecVersion() { return dotted(avcodec_version()); }
std::string libavutilVersion() { return dotted(avutil_version()); }
std::string libswscaleVersion() { return dotted(swscale_version()); }

std::string ffmpegLicence() {
  // The three libraries come from one build; libavcodec speaks for it, and a mix (which a
  // distribution never ships) is shown as such.
  std::string licence = avcodec_license();
  for (const char *other : {avutil_license(), swscale_license()}) {
    if (licence != other)
      licence += ", " + std::string(other);
  }
  return licence;
}

std::string versionText(const std::string &programName) {
  return programName + " " + programVersion() + "\n" + "Qt " + qVersion() + "\n" +
         "FFmpeg libavcodec " + libavcodecVersion() + ", libavutil " + libavutilVersion() +
         ", libswscale " + libswscaleVersion() + " (" + ffmpegLicence() + ")\n";
}

} // namespace dvr
