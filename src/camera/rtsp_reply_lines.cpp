#include "camera/rtsp_reply_lines.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cctype>
#include <cerrno>
#include <strings.h>

namespace dvr::camera {

namespace {

constexpr size_t kMaxText = 80;

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : trim(text)) {
    if (out.size() == kMaxText) {
      break;
    }
    if (!std::iscntrl(static_cast<unsigned char>(c))) {
      out += c;
    }
  }
  return out;
}

} // namespace

std::string refusalOfStatusLine(std::string_view line) {
  line = trim(line);
  if (line.size() < 12 || line.substr(0, 5) != "RTSP/") {
    return {};
  }
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    return {};
  }
  const std::string_view status = trim(line.substr(space + 1));
  if (status.size() < 3 || !std::isdigit(static_cast<unsigned char>(status[0])) ||
      !std::isdigit(static_cast<unsigned char>(status[1])) ||
      !std::isdigit(static_cast<unsigned char>(status[2])) ||
      (status.size() > 3 && status[3] != ' ') || status[0] == '2') {
    return {};
  }
  return printable(status);
}

std::string serverOfHeaderLine(std::string_view line) {
  constexpr std::string_view kName = "server:";
  if (line.size() < kName.size() || strncasecmp(line.data(), kName.data(), kName.size()) != 0) {
    return {};
  }
  return printable(line.substr(kName.size()));
}

std::string readerErrorText(int averror) {
  switch (averror) {
  case AVERROR_HTTP_BAD_REQUEST:
    return "400 Bad Request";
  case AVERROR_HTTP_UNAUTHORIZED:
    return "401 Unauthorized";
  case AVERROR_HTTP_FORBIDDEN:
    return "403 Forbidden";
  case AVERROR_HTTP_NOT_FOUND:
    return "404 Not Found";
  case AVERROR_HTTP_OTHER_4XX:
    return "refused by the camera (4xx)";
  case AVERROR_HTTP_SERVER_ERROR:
    return "camera error (5xx)";
  case AVERROR(ECONNREFUSED):
    return "connection refused";
  case AVERROR(EHOSTUNREACH):
  case AVERROR(ENETUNREACH):
    return "camera unreachable";
  case AVERROR(ECONNRESET):
  case AVERROR_EOF:
    return "connection closed by the camera";
  case AVERROR_INVALIDDATA:
    return "the camera's answer could not be read";
  default:
    break;
  }
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  return std::string("could not open the stream: ") + text;
}

} // namespace dvr::camera
