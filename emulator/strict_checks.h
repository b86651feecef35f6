#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "request_reader.h"

// What the recorder checks in every request when it is strict: the request line, CSeq order,
// the Session value, Content-Length against the body, the body header (magic, length, version
// and fixed bytes), zero padding of login texts and of unnamed payload bytes. Pure functions.
namespace emu {

struct ChannelUrl {
  std::string host;
  bool live = true;
  int channel = 0;
};
// "rtsp://HOST/Live/Channel=N" or ".../Playback/Channel=N".
std::optional<ChannelUrl> parseChannelUrl(const std::string &uri);
// The leading decimal number of a Session value ("12345678;timeout=60" -> 12345678).
std::optional<int32_t> sessionNumber(const std::string &value);

struct ConnectionFacts {
  std::optional<uint32_t> lastCSeq;
  bool described = false;
  bool setUp = false;
  bool loggedIn = false;
  int channel = -1;            // from the first URL naming one
  int32_t ownSession = 0;      // issued in this connection's SETUP reply; 0 before
  std::optional<int> expectedVersion; // low byte the client must put in body byte 10
  int protVersion = 8;         // picks the search-transfer form
  // Whether a session number was issued by this recorder to a channel-0 connection.
  std::function<bool(int32_t)> isChannel0Session;
};

std::vector<std::string> checkRequest(const Request &r, const ConnectionFacts &facts);
// Checks of the GET_PARAMETER body alone (the caller has the Session number of the request).
std::vector<std::string> checkBody(const std::vector<uint8_t> &body, const ConnectionFacts &facts,
                                   std::optional<int32_t> headerSession);

} // namespace emu
