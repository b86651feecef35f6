#pragma once

#include <string>
#include <string_view>

namespace dvr::camera {

// What a camera's RTSP replies tell the user, read from their lines as the reader sees them.

// The refusal of a status line: "RTSP/1.0 401 Unauthorized" gives "401 Unauthorized". Empty for
// any other line and for success (2xx). The text is cut to 80 characters, control characters
// dropped.
std::string refusalOfStatusLine(std::string_view line);

// The value of a "Server:" header line ("Server: GStreamer RTSP server" gives "GStreamer RTSP
// server"), cut to 80 characters, control characters dropped; empty for any other line.
std::string serverOfHeaderLine(std::string_view line);

// A clear text for a reader error (a libavformat AVERROR) when the camera said nothing more
// precise: "401 Unauthorized", "connection refused", ...
std::string readerErrorText(int averror);

} // namespace dvr::camera
