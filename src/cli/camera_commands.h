#pragma once

// dvr-cli's commands for a standard RTSP camera given in place of the recorder's HOST: probe,
// snapshot, stats and listen take "rtsp://host[:port]/path" and hand their arguments here.

#include "camera/camera_source.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dvr::cli {

// Whether the command's target is a camera (an argument that begins with rtsp://).
bool isCameraArgument(const std::vector<std::string> &args);

struct CameraOptions {
  camera::CameraConfig config;
  bool json = false;
  std::map<std::string, std::string> extra; // command-specific "--name value" options
};

// Parses "rtsp://... [options]" after the command word: --id USER (else the URL's), the password
// from --password-stdin, --password, the URL or DVR_PASSWORD (in that order), --transport tcp|udp,
// --json and the command's own options (`flags` without a value, `valued` with one). Returns an
// error text on failure.
std::optional<std::string> parseCameraOptions(const std::vector<std::string> &args,
                                              const std::vector<std::string> &flags,
                                              const std::vector<std::string> &valued,
                                              CameraOptions &out);

// "status: <text>" (or {"status": ...} with --json) on standard output and the text on standard
// error: how a camera command reports that the camera could not be streamed. Returns 1.
int reportCameraFailure(const char *command, const std::string &text, bool json);

int cameraProbeCommand(const std::vector<std::string> &args);
int cameraSnapshotCommand(const std::vector<std::string> &args);
int cameraStatsCommand(const std::vector<std::string> &args);
int cameraListenCommand(const std::vector<std::string> &args);

} // namespace dvr::cli
