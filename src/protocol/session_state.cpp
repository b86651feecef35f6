#include "protocol/session_state.h"

namespace dvr {

const char *sessionStateName(SessionState state) {
  switch (state) {
  case SessionState::Idle:
    return "Idle";
  case SessionState::Connecting:
    return "Connecting";
  case SessionState::Connected:
    return "Connected";
  case SessionState::AllChannelsPlaying:
    return "AllChannelsPlaying";
  case SessionState::TearingDown:
    return "TearingDown";
  }
  return "?";
}

} // namespace dvr
