#pragma once

#include <optional>
#include <string>

namespace dvr::camera {

// A camera's RTSP address, rtsp://host[:port][/path], with the credentials kept apart from it.
struct CameraUrl {
  std::string host; // a name, an IPv4 address or an IPv6 address (without its brackets)
  int port = 554;
  bool portGiven = false;
  std::string path; // from the first '/' on, query included; may be empty
  std::string user; // as typed in the URL, percent-decoded; empty when none was typed
  std::string password;
};

// Parses rtsp://[user[:password]@]host[:port][/path] (the scheme in any case). The credentials
// end at the last '@' of the text, so a password typed with '@', ':' or '/' in it still splits
// off whole; an '@' in the path must be written %40. Returns an error text (never containing
// the credentials) when the text is not such a URL.
std::optional<std::string> parseCameraUrl(const std::string &text, CameraUrl &out);

// The URL as it is shown and logged: rtsp://host[:port]/path, without credentials.
std::string displayUrl(const CameraUrl &url);

// The URL handed to the RTSP reader: the credentials percent-encoded into it (the reader decodes
// them), or none when `user` is empty.
std::string readerUrl(const CameraUrl &url, const std::string &user, const std::string &password);

// The text with the credentials of every URL in it removed ("scheme://user:password@host..."
// becomes "scheme://host..."): for anything that may print a URL a user typed.
std::string withoutCredentials(const std::string &text);

// Percent-encodes everything but unreserved characters (RFC 3986).
std::string percentEncode(const std::string &text);
// Decodes %XX sequences; a malformed one is kept as typed.
std::string percentDecode(const std::string &text);

} // namespace dvr::camera
