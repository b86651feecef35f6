// dvr-cli probe rtsp://...: opens the camera's stream and reports what it is.
#include "camera/camera_source.h"
#include "cli/camera_commands.h"
#include "cli/cli_common.h"

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace dvr::cli {

// Starts a source, waits until it streams or ends, copies its status and stops it; the report is
// then made from that copy. Returns 2 for bad arguments, 1 when the camera does not stream and 0
// otherwise.
int cameraProbeCommand(const std::vector<std::string> &args) {
  CameraOptions options;
  if (auto error = parseCameraOptions(args, {}, {}, options)) {
    std::fprintf(stderr, "dvr-cli probe: %s\n", error->c_str());
    return 2;
  }
  camera::CameraSource source(options.config);
  source.start();
  // The source ends by itself when the camera does not answer within its connect time.
  source.waitForPhase({camera::CameraPhase::Streaming, camera::CameraPhase::Ended},
                      options.config.connectTimeout + std::chrono::seconds(5));
  // Copied before stop(), so the phase tested below is the one the camera reached, not the one
  // stopping leaves.
  const camera::CameraStatus status = source.status();
  source.stop();
  if (status.phase != camera::CameraPhase::Streaming) {
    return reportCameraFailure("probe", status.reason.empty() ? "no answer" : status.reason,
                               options.json);
  }

  // Two decimals, so 25 frames per second reads "25.00"; snprintf cuts the text to the buffer if
  // need be.
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.2f", status.frameRate);
  // One ordered list feeds both output forms, so their keys and order stay the same.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"status", "streaming"},
      {"url", source.shownUrl()},
      {"transport", options.config.transport == camera::CameraTransport::Udp ? "udp" : "tcp"},
      {"codec", status.codec},
      {"width", std::to_string(status.width)},
      {"height", std::to_string(status.height)},
      {"frame_rate", rate},
      {"server", status.server},
  };
  if (options.json) {
    std::printf("{");
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto &[key, value] = fields[i];
      // These values are printed bare as JSON numbers, such as "width": 1920; the others go
      // through jsonString. A new numeric field must be added here or it comes out quoted.
      const bool numeric = key == "width" || key == "height" || key == "frame_rate";
      std::printf("%s%s: %s", i ? ", " : "", jsonString(key).c_str(),
                  numeric ? value.c_str() : jsonString(value).c_str());
    }
    std::printf("}\n");
  } else {
    for (const auto &[key, value] : fields)
      std::printf("%s: %s\n", key.c_str(), value.c_str());
  }
  return 0;
}

} // namespace dvr::cli
