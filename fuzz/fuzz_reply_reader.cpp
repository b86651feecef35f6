// Runs the reply reader's parsers over arbitrary bytes: header framing and fields, the protocol
// version, both description readers and every status-body reader.
#include "protocol/command_bodies.h"
#include "protocol/rtsp_reply.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const size_t headerEnd = dvr::findHeaderEnd(data, size);
  // An input with no header end is read as all header, so the field readers run on it too.
  const std::string_view header = headerEnd == dvr::npos ? text : text.substr(0, headerEnd);
  (void)dvr::contentLength(header);
  (void)dvr::sessionValue(header);
  // Starts at the token if the input holds one, else at the first byte.
  const auto token = text.find("GET_PARAMETER");
  (void)dvr::getProtVersion(token == std::string_view::npos ? text : text.substr(token));

  dvr::SESSION_DESCRIPTION_PROTOCOL sdp{};
  dvr::readDescribedTracks(text, dvr::TrackNames::Fixed, sdp);
  // Fills the same sdp again, so this reader runs over what the first one left there. substr takes
  // an input shorter than 1024 bytes whole.
  dvr::readDescribedTracks(text.substr(0, 1024), dvr::TrackNames::ControlLines, sdp);
  char session[260];
  dvr::copyField(session, sizeof session, dvr::sessionValue(header));

  // With no header end the whole input is the body as well; with a header end of 40 in 100 bytes
  // the body is the last 60.
  const size_t bodyStart = headerEnd == dvr::npos ? 0 : headerEnd;
  const dvr::ReplyBody body{data + bodyStart, size - bodyStart};
  dvr::tLOGIN_PARAM login{};
  dvr::readLoginReply(body, login);
  dvr::tKEEP_ALIVE keepalive{};
  dvr::applyKeepAliveReply(body, keepalive);
  int32_t mask = 0;
  dvr::readLogDateReply(body, mask);
  dvr::tLOGINFO_PARAM info;
  dvr::applyLogInfoReply(body, info);
  uint16_t motion = 0;
  dvr::readEventMotion(body, motion);
  return 0;
}
