/*
 * Decides from the answered request alone what a channel sends next, apart from two inputs: the
 * track position and the live word. Nothing is stored here, so the caller must have moved
 * cur_field past a finished track before asking again, or SETUP repeats.
 */
#include "protocol/channel_handshake.h"

namespace dvr {

NextRequests nextHandshakeRequests(HandshakeRequest answered,
                                   const SESSION_DESCRIPTION_PROTOCOL &tracks, int32_t live) {
  using R = HandshakeRequest;
  NextRequests next;
  // Writes without a bounds check; the two places suffice because the login, the longest case,
  // adds LiveOff and Play.
  auto add = [&](R r) { next.request[static_cast<size_t>(next.count++)] = r; };
  switch (answered) {
  case R::Options:
    add(R::Describe);
    break;
  case R::Describe:
    add(R::Setup); // at least one, whatever the description holds
    break;
  case R::Setup:
    // With two tracks, cur_field 1 asks for another SETUP and cur_field 2 for the login.
    add(tracks.cur_field < tracks.field_count ? R::Setup : R::Login);
    break;
  case R::Login:
    // A live channel's video is off until a layout shows it; a playback channel has none.
    if (live == 1)
      add(R::LiveOff);
    add(R::Play);
    break;
  // PLAY was already handed out together with LiveOff, so the reply to LiveOff adds nothing.
  case R::LiveOff:
  case R::Play:
    break;
  }
  return next;
}

ConnectStage stageOf(HandshakeRequest request) {
  switch (request) {
  case HandshakeRequest::Options:
    return ConnectStage::Options;
  case HandshakeRequest::Describe:
    return ConnectStage::Describe;
  case HandshakeRequest::Setup:
    return ConnectStage::Setup;
  case HandshakeRequest::Login:
  case HandshakeRequest::LiveOff:
    return ConnectStage::Login;
  case HandshakeRequest::Play:
    return ConnectStage::Play;
  }
  return ConnectStage::Options;
}

const char *handshakeRequestName(HandshakeRequest request) {
  switch (request) {
  case HandshakeRequest::Options:
    return "OPTIONS";
  case HandshakeRequest::Describe:
    return "DESCRIBE";
  case HandshakeRequest::Setup:
    return "SETUP";
  case HandshakeRequest::Login:
    return "login";
  case HandshakeRequest::LiveOff:
    return "live transfer (video off)";
  case HandshakeRequest::Play:
    return "PLAY";
  }
  return "?";
}

} // namespace dvr
