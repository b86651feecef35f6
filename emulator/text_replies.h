#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The recorder's text replies. Every line ends in CR LF and the header block in an empty line.
namespace emu {

struct OptionsAnnouncement {
  bool getParameter = true;
  bool userAgent = true;
  int version = 8; // written as three digits after "QEVC-"
};

std::string optionsReply(const std::string &cseq, const OptionsAnnouncement &a);
// The description of a channel: the H.264 video track and, when `audioSection` is not empty (the
// "m=audio" line and its attributes), the audio track after it.
std::string sdpFor(const std::string &address, int channel, const std::string &audioSection,
                   int sessionId);
std::string describeReply(const std::string &cseq, const std::string &contentBase,
                          const std::string &sdp);
std::string setupReply(const std::string &cseq, const std::string &transport,
                       const std::string &session);
std::string playReply(const std::string &cseq, const std::string &session, const std::string &range);
// Header of a GET_PARAMETER reply announcing `bodyLength` bytes (the body follows).
std::string getParameterReplyHeader(const std::string &cseq, const std::string &session,
                                    size_t bodyLength);
std::string errorReply(const std::string &cseq, int status, const std::string &reason);

} // namespace emu
