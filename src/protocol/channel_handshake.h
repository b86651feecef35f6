#pragma once

#include "protocol/connect_steps.h"
#include "protocol/rtsp_reply.h"

#include <array>
#include <cstdint>

// A channel's handshake as a row of requests, each sent once the reply to the one before it has
// been read: OPTIONS, DESCRIBE, SETUP per track, the login, (live) the live transfer with video
// off, PLAY. Channel 0 walks it on the connection thread, reading each reply as it comes; the
// receive loop walks it for the further channels from the replies it reads. Pure: no sockets.
namespace dvr {

enum class HandshakeRequest { Options, Describe, Setup, Login, LiveOff, Play };

// The requests that follow the reply to `answered`, in order (at most two).
struct NextRequests {
  std::array<HandshakeRequest, 2> request{};
  int count = 0;
};

// `tracks` is the channel's description as read so far (`cur_field` the next track to set up);
// `live` the mode word of the channel (1: its video is switched off after the login).
NextRequests nextHandshakeRequests(HandshakeRequest answered,
                                   const SESSION_DESCRIPTION_PROTOCOL &tracks, int32_t live);

// The connection stage a request of channel 0 belongs to (its failures are reported by it).
ConnectStage stageOf(HandshakeRequest request);

const char *handshakeRequestName(HandshakeRequest request);

} // namespace dvr
