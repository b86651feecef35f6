#include "camera/camera_url.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace dvr::camera {

namespace {

constexpr const char *kScheme = "rtsp://";
constexpr size_t kSchemeLength = 7;

bool startsWithScheme(const std::string &text) {
  if (text.size() < kSchemeLength) {
    return false;
  }
  for (size_t i = 0; i < kSchemeLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) {
      return false;
    }
  }
  return true;
}

// Where a URL that starts at `from` ends in free text: at white space, quotes or angle brackets.
size_t urlEnd(const std::string &text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' ||
        c == '>') {
      return i;
    }
  }
  return text.size();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::string percentEncode(const std::string &text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string percentDecode(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<std::string> parseCameraUrl(const std::string &text, CameraUrl &out) {
  out = CameraUrl{};
  if (!startsWithScheme(text)) {
    return std::string("the camera's address must begin with rtsp://");
  }
  std::string rest = text.substr(kSchemeLength);
  for (const unsigned char c : rest) {
    if (std::isspace(c) || std::iscntrl(c)) {
      return std::string("the camera's address contains white space or control characters");
    }
  }
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    const std::string userInfo = rest.substr(0, at);
    const size_t colon = userInfo.find(':');
    out.user = percentDecode(userInfo.substr(0, colon));
    if (colon != std::string::npos) {
      out.password = percentDecode(userInfo.substr(colon + 1));
    }
    rest = rest.substr(at + 1);
  }
  const size_t slash = std::min(rest.find('/'), rest.find('?'));
  const std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) {
    out.path = rest.substr(slash);
    if (out.path.front() == '?') {
      out.path.insert(out.path.begin(), '/');
    }
  }
  std::string portText;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) {
      return std::string("the camera's address has an unclosed [ in its host");
    }
    out.host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        return std::string("the camera's address has characters after its host");
      }
      portText = after.substr(1);
      out.portGiven = true;
    }
  } else {
    const size_t colon = authority.find(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      portText = authority.substr(colon + 1);
      out.portGiven = true;
    }
  }
  if (out.host.empty()) {
    return std::string("the camera's address has no host");
  }
  if (out.portGiven) {
    char *end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (portText.empty() || *end != '\0' || port < 1 || port > 65535) {
      return std::string("the camera's address has an invalid port");
    }
    out.port = static_cast<int>(port);
  }
  return std::nullopt;
}

std::string displayUrl(const CameraUrl &url) {
  const bool ipv6 = url.host.find(':') != std::string::npos;
  std::string text = std::string(kScheme) + (ipv6 ? "[" + url.host + "]" : url.host);
  if (url.portGiven) {
    text += ":" + std::to_string(url.port);
  }
  return text + url.path;
}

std::string readerUrl(const CameraUrl &url, const std::string &user, const std::string &password) {
  const std::string shown = displayUrl(url);
  if (user.empty()) {
    return shown;
  }
  return std::string(kScheme) + percentEncode(user) + ":" + percentEncode(password) + "@" +
         shown.substr(kSchemeLength);
}

std::string withoutCredentials(const std::string &text) {
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t scheme = text.find("://", from);
    if (scheme == std::string::npos) {
      break;
    }
    const size_t start = scheme + 3;
    const size_t end = urlEnd(text, start);
    out.append(text, from, start - from);
    const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) {
      from = at + 1; // the credentials are dropped
    } else {
      from = start;
    }
  }
  out.append(text, from, std::string::npos);
  return out;
}

} // namespace dvr::camera
